function main() {
  var s = "Penny Black, 1840; Inverted Jenny, 1918";
  var years = s.match(/\d{4}/g);
  var parts = s.split(/[;,]\s*/);
  return parts.map(function (p) { return p.toUpperCase(); }).join("|") +
         years.reduce(function (a, b) { return a + parseInt(b, 10); }, 0) +
         encodeURIComponent("ä & ö") + String.fromCharCode(0x20ac) + s.substr(-4).charCodeAt(0);
}
