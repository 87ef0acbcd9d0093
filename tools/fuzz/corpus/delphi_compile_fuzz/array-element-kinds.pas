procedure Fill(var a; k, v);
begin
  a[k] := v;
end;

var a: array[-1..4]; b: array[0..2] of Integer; c, i;
begin
  for i := -1 to 4 do a[i] := i > 1;
  b[0] := 7; b[1] := a[2]; c := b;
  Fill(a, 0, Null);
  Fill(b, 2, 'text');
  a[3] := a; a[4] := 2.5;
  c[0] := c[0] + a[3][0];
  i := a[a[-1]];
  b[5] := True;
end.
