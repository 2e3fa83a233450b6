// The core objects and the URI functions, as the runner binds them.
function up(a, b) { return a - b; }
var list = [3, 1, 2];
list.sort(up);
trace('sorted ', list.join(), ' uri ', encodeURIComponent('a b'), ' date ',
      new Date(0).getUTCFullYear());
