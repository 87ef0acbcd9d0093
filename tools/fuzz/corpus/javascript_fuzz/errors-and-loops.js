function fail(depth) { if (depth > 20) throw new RangeError("deep"); return fail(depth + 1); }
function main() {
  var log = [];
  try { fail(0); } catch (e) { log.push(e.name + ":" + e.message); } finally { log.push("done"); }
  for (var i = 0; i < 100; i++) { if (i % 7 == 0) continue; if (i > 50) break; log.push(i); }
  var d = new Date(2020, 1, 29); log.push(d.getMonth());
  do { i--; } while (i > 40);
  switch (typeof Panel1) { case "object": log.push("panel"); break; default: log.push("none"); }
  return log.join(" ") + Math.max.apply(null, [3, 9, 2]) + (0.1 + 0.2).toFixed(2);
}
