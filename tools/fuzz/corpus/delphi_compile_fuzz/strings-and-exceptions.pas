procedure Check(var s: String; n);
label Again;
begin
Again:
  s := s + Copy('hello', 1, n) + #65#$42;
  if Length(s) < 20 then goto Again;
end;

var s;
begin
  s := '';
  try
    Check(s, 2);
    raise ('boom');
  except
    s := ExceptionMessage;
  end;
  try s[1] := 'J'; finally s := s + '!'; end;
end.
