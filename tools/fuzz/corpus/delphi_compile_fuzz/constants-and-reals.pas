const Limit = 2 * 3; Big = 1e20 + 0.5; Name = 'a' + 'b';
var x: array[1..3, 0..1] of Integer; r;
begin
  x[1, 0] := Limit shl 2;
  r := 9.6e97 / 3 + Big;
  r := Round(1.5) + Trunc(-2.5) + $7FFFFFFF;
  case Limit of 1..5: r := 1; 6: r := Name; else r := nil; end;
end.
