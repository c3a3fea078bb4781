// Draws every graph of workspace 0 and the workspace itself as PNG files into
// the image folder "pages" of the web interface's ImageRoot (by default the
// machine folder's "web-images"; the link object makes both when they are
// missing) and prints the files and the workspace's image map:
//   ktscript examples/webimage_page.js
// after `ktregsvr build/bin/libLumerantV2.so`, with KeltraneService running.
//
// The session id is 0, so the pictures stay when the script ends (a session
// of its own loses its pictures when its link object is released); but the
// counter in their names starts again with every run, so each run writes over
// the previous run's files.
var folder = 'pages';
var link = new ActiveXObject('LumerantV2.Link');
var set = link.SetTmpImagePath(folder, 0);
if (set == 1) {
  WScript.Echo('the image folder is not under ImageRoot:', folder);
} else if (set != 0) {
  WScript.Echo('the image folder does not exist and could not be made under ImageRoot:', folder);
} else {
  var ids = {}, names = {}, count = {};
  var r = link.GetGraphs(0, ids, names, count);
  if (r != 0) {
    var text = {};
    WScript.Echo('GetGraphs failed:', r, link.GetError(text), text.value);
  }
  for (var i = 0; r == 0 && i < count.value; ++i) {
    var file = {}, title = {}, border = {}, tids = {}, tnames = {}, colours = {}, n = {};
    var g = link.DrawGraph(ids.value[i], 0, 2, 480, 240, 'Default', 0, 'Default', 0, 0, 0, file, title, border, tids,
                           tnames, colours, n);
    if (g == 0)
      WScript.Echo('graph', ids.value[i], file.value, title.value);
    else
      WScript.Echo('graph', ids.value[i], 'not drawn:', g);
  }
  var wfile = {}, type = {}, coords = {}, mtitle = {}, mid = {}, nm = {}, c = [];
  for (var k = 0; k < 10; ++k) c.push({});
  var w = link.DrawWorkspace(0, 0, 0, 1, 1, wfile, type, coords, mtitle, mid, nm, c[0], c[1], c[2], c[3], c[4], c[5],
                             c[6], c[7], c[8], c[9], -1, 0, 0);
  if (w == 0)
    WScript.Echo('workspace', wfile.value);
  else
    WScript.Echo('workspace not drawn:', w);
  for (var m = 0; w == 0 && m < nm.value; ++m) WScript.Echo('  area', coords.value[m], mtitle.value[m]);
}
