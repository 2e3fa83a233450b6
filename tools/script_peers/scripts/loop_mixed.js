// An integer counter mixed with doubles: integer multiply, add and modulo beside a double
// multiply-add that takes the counter.
function mixed(n) {
  var t = 0;
  var x = 0.5;
  for (var i = 0; i < n; i++) {
    t = (t + i * 3) % 1000003;
    x = x * 0.5 + i * 0.25;
  }
  return t + " " + (x > 0.5 * n - 2 && x < 0.5 * n ? "near" : "far");
}
trace(mixed(8000000));
