// Double arithmetic and a double counter: multiply-add, subtract, divide and compare.
function doubles(n) {
  var x = 0.25;
  var s = 0.5;
  for (var d = 0.5; d < n; d = d + 1.0) {
    x = x * 0.999 + 0.25;
    s = s + x / 1024.0 - 0.125;
  }
  return (x > 249.9 && x < 250.1 ? "converged" : "diverged") + " " + (s > 0.0);
}
trace(doubles(6000000));
