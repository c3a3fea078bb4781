//'^Descr: Writes the alarm's condition change into the log ("Notification Result: ...")
//'^OS: any
// An action script defines DoAction; the service calls it with ten texts
// each time the action runs, and logs what it returns.
function DoAction(title, host, targetId, condition, previous, extras, count, hostTest, hostState, hostChanged) {
  var names = ["OK", "Critical", "Warning", "Stopped", "Starting", "Unknown"];
  var now = names[parseInt(condition, 10)] || condition;
  var before = names[parseInt(previous, 10)] || previous;
  return title + " on " + host + ": " + before + " -> " + now + " (run " + count + ")";
}
