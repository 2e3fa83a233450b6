// A sample script for the script tools' own check.
function fib(n) {
  return n < 2 ? n : fib(n - 1) + fib(n - 2);
}
var total = 0;
for (var i = 0; i < 10; i++) {
  try {
    if (i == 5) throw 'five';
    total += i;
  } catch (e) {
    total += 100;
  }
}
trace('fib 20 = ', fib(20));
trace('total = ', total);
