// Loops over arguments: functions that read their arguments by position and their count.
function sum() {
  var s = 0;
  for (var i = 0; i < arguments.length; i++) s += arguments[i];
  return s;
}
function largest(first) {
  var m = first;
  for (var i = 1; i < arguments.length; i++) if (arguments[i] > m) m = arguments[i];
  return m;
}
var t = 0;
for (var k = 0; k < 60000; k++) {
  t += sum(k, 1, 2, 3, 4, 5, 6, 7) + sum(k & 15) + largest(3, k & 255, 9, 40);
}
trace(t);
