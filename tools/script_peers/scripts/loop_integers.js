// Integer multiply, add and modulo on locals.
function integers(n) {
  var t = 1;
  var u = 0;
  for (var i = 0; i < n; i++) {
    t = (t * 31 + i) % 1000003;
    u = u + (i & 7) - 3;
  }
  return t + " " + u;
}
trace(integers(8000000));
