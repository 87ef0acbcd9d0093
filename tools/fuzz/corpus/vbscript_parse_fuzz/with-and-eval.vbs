Dim d, k
Set d = CreateObject("Scripting.Dictionary")
With d
    .Add "a", Array(1, 2, 3)
End With
For Each k In d.Keys
    Execute "x = " & k & " & 1"
Next
While Eval("1 + 2 = 3") And Not IsEmpty(d)
    d.RemoveAll
Wend
