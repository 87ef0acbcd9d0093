function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

var i, s;
begin
  s := 0;
  for i := 1 to 10 do s := s + Fib(i);
  while s > 100 do s := s div 2;
  repeat Dec(s) until s < 0;
end.
