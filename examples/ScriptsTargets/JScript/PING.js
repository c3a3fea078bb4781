//'^Descr: Pings the host: 0 when it answers an echo, 1 when it does not
//'^OS: any
//'^InArg0: <host>
//'^InArg1: Time-out in milliseconds (2000 when empty)
//'^OutArg0: Alarm state, Reachable
function TargetFunction(host, timeout, a3, a4, a5, a6) {
  var ping = new ActiveXObject("Quorvix.ping");
  var t = parseInt(timeout, 10);
  if (isNaN(t) || t <= 0) t = 2000;
  var rtt = {}, from = {}, status = {};
  var result = ping.DoPing(host, 30, t, 32, 0, 0, rtt, from, status);
  return result == 0 && status.value == 0 ? 0 : 1;
}
