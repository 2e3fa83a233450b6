// Dates: construction from fields and from times, getters, setters and UTC.
var total = 0;
for (var i = 0; i < 40000; i++) {
  var d = new Date(2000 + (i % 30), i % 12, 1 + (i % 28), i % 24, i % 60);
  total += d.getFullYear() + d.getMonth() + d.getDate() + d.getHours() + d.getMinutes();
  d.setMonth((i + 3) % 12);
  total += d.getMonth();
}
trace(total);
var utc = 0;
for (var k = 0; k < 40000; k++) utc += Date.UTC(1990 + (k % 40), k % 12, 1) % 1000;
trace(utc);
var e = new Date(0);
for (var j = 0; j < 20000; j++) e = new Date(e.getTime() + 86400000);
trace(e.getUTCFullYear());
