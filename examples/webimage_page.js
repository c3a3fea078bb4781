// Draws every graph of workspace 0 and the workspace itself into an image
// folder (which must lie under the web interface's ImageRoot) and prints the
// files and the workspace's image map:
//   ktscript examples/webimage_page.js
// after `ktregsvr build/bin/libLumerantV2.so`, with KeltraneService running.
var folder = '/var/lib/keltrane/web-images/pages';
var link = new ActiveXObject('LumerantV2.Link');
if (link.SetTmpImagePath(folder, 0) != 0) {
  WScript.Echo('the image folder is not under ImageRoot:', folder);
} else {
  var ids = {}, names = {}, count = {};
  var r = link.GetGraphs(0, ids, names, count);
  if (r != 0) {
    var text = {};
    WScript.Echo('GetGraphs failed:', r, link.GetError(text), text.value);
  }
  for (var i = 0; r == 0 && i < count.value; ++i) {
    var file = {}, title = {}, border = {}, tids = {}, tnames = {}, colours = {}, n = {};
    link.DrawGraph(ids.value[i], 0, 2, 480, 240, 'Default', 0, 'Default', 0, 0, 0, file, title, border, tids, tnames,
                   colours, n);
    WScript.Echo('graph', ids.value[i], file.value, title.value);
  }
  var wfile = {}, type = {}, coords = {}, mtitle = {}, mid = {}, nm = {}, c = [];
  for (var k = 0; k < 10; ++k) c.push({});
  link.DrawWorkspace(0, 0, 0, 1, 1, wfile, type, coords, mtitle, mid, nm, c[0], c[1], c[2], c[3], c[4], c[5], c[6],
                     c[7], c[8], c[9], -1, 0, 0);
  WScript.Echo('workspace', wfile.value);
  for (var m = 0; m < nm.value; ++m) WScript.Echo('  area', coords.value[m], mtitle.value[m]);
}
