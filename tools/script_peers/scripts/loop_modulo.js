// Modulo of integers and of doubles, and comparisons of their results.
function modulo(n) {
  var c = 0;
  var r = 0.5;
  for (var i = 1; i < n; i++) {
    if (i % 3 == 0 || i % 5 == 0) c++;
    r = (r + 7.5) % 1000.25;
  }
  return c + " " + (r >= 0 && r < 1000.25);
}
trace(modulo(6000000));
