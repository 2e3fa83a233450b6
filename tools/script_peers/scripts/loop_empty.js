// An empty counting loop in a function: compare, branch and increment of a local.
function count(n) {
  var i;
  for (i = 0; i < n; i++) {
  }
  return i;
}
trace(count(8000000));
