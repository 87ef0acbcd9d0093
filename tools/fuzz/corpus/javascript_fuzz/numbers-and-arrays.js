var a = new Array(10);
for (var k in a) a[k] = k;
var t = [5, 3, 9, 1].sort(function (x, y) { return x - y; });
Caption = t.concat([1e21, -0, NaN, Infinity]).toString() + (255).toString(16) + parseFloat("3.5e2");
