var flags: array[0..99] of Boolean;
    n, i, j, s;
begin
  n := 100;
  for i := 0 to n - 1 do flags[i] := False;
  s := 0;
  for i := 2 to n - 1 do
    if not flags[i] then
    begin
      j := i * i;
      while j < n do
      begin
        flags[j] := True;
        j := j + i;
      end;
      s := s + (i and 7);
      s := s + Obj.Value;
    end;
  s := s + Obj.Missing;
end.
