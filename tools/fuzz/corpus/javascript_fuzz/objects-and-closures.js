var counter = (function () { var n = 0; return function () { return ++n; }; })();
function main() {
  var o = {a: 1, b: [1, 2, 3], c: {d: "x"}};
  o.b.push(counter());
  Caption = Caption + " " + JSON.stringify(o);
  return Object.keys(o).join(",") + o.b.length;
}
