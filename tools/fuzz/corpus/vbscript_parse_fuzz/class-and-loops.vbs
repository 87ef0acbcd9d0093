Option Explicit
Class Node
    Public Value
    Private mNext
    Public Property Get NextNode : Set NextNode = mNext : End Property
    Public Property Set NextNode(n) : Set mNext = n : End Property
End Class
Dim head, n, i
For i = 1 To 10 Step 2
    Set n = New Node : n.Value = i * 1.5E+3
    Set n.NextNode = head : Set head = n
Next
Do While Not head Is Nothing
    Set head = head.NextNode
Loop
