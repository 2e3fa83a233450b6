// Property reads and writes on objects made by a constructor, and method calls.
function norm() { return this.x * this.x + this.y * this.y; }
function Point(x, y) { this.x = x; this.y = y; this.norm = norm; }
var p = new Point(3, 4);
var o = {a: 1, b: 2, c: 3};
var t = 0;
for (var i = 0; i < 400000; i++) {
  o.a = o.b + o.c;
  o.c = i & 15;
  t += o.a + p.norm();
}
trace(t);
