Function Describe(x)
    Select Case VarType(x)
        Case vbString: Describe = "text " & x
        Case vbDouble, vbSingle: Describe = "number " & CStr(x)
        Case Else: Describe = TypeName(x)
    End Select
End Function
On Error Resume Next
Dim a(3), r
a(0) = Describe(1E-20) : a(1) = Describe("x") : ReDim Preserve a(5)
r = Join(a, ",") & Mid("abc", 2) & (1 \ 0)
If Err.Number <> 0 Then r = Err.Description : Err.Clear
