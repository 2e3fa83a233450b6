// Integer and double arithmetic in counted loops.
var t = 0;
for (var i = 0; i < 3000000; i++) {
  t = (t + i * 3) % 1000003;
}
trace(t);
var bits = 0;
for (var k = 0; k < 1000000; k++) {
  bits = (bits ^ (k << 3)) & 65535;
}
trace(bits);
var x = 0.5;
for (var j = 0; j < 1500000; j++) {
  x = x * 0.999 + 0.25;
}
trace(x > 249 && x < 251 ? "converged" : "diverged");
