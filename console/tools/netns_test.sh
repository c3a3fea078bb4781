#!/bin/bash
# Runs a test program inside a small routed network made of network
# namespaces of its own:
#
#   host 10.57.1.2 --- 10.57.1.1 router1 10.57.2.1 --- 10.57.2.2 router2 10.57.3.1 --- target 10.57.3.2, .4
#
# router1 forwards 10.57.3.0/29 to router2, refuses 10.57.4.0/24 (unreachable)
# and 10.57.5.0/24 (prohibit) and has no route for anything else. The
# host's own names come from /etc/netns/<host>/hosts; its resolver points at
# nothing, so no look-up leaves the machine. Needs root (ip netns); without it
# the test is skipped (exit 77).
#   netns_test.sh <program> [arguments...]
set -u
if [ "$(id -u)" != 0 ]; then echo "SKIP: network namespaces need root"; exit 77; fi
command -v ip >/dev/null || { echo "SKIP: the ip command (iproute2) is missing"; exit 77; }

tag=pt$$
H=pt-h-$$ R1=pt-r1-$$ R2=pt-r2-$$ T=pt-t-$$
cleanup() {
  for n in $H $R1 $R2 $T; do
    ip netns del "$n" 2>/dev/null
    rm -rf "/etc/netns/$n"
  done
}
trap cleanup EXIT
for n in $H $R1 $R2 $T; do
  ip netns add "$n" || { echo "SKIP: cannot make network namespaces"; exit 77; }
  ip -n "$n" link set lo up
done
# link <ns a> <addr a> <ns b> <addr b> <name>
link() {
  ip link add "${tag}a$5" type veth peer name "${tag}b$5" || exit 1
  ip link set "${tag}a$5" netns "$1" name "e$5"
  ip link set "${tag}b$5" netns "$3" name "e$5"
  ip -n "$1" addr add "$2" dev "e$5"
  ip -n "$3" addr add "$4" dev "e$5"
  ip -n "$1" link set "e$5" up
  ip -n "$3" link set "e$5" up
}
link $H 10.57.1.2/24 $R1 10.57.1.1/24 1
link $R1 10.57.2.1/24 $R2 10.57.2.2/24 2
link $R2 10.57.3.1/29 $T 10.57.3.2/29 3
ip -n $T addr add 10.57.3.4/29 dev e3
ip -n $H route add default via 10.57.1.1
ip -n $R1 route add 10.57.3.0/29 via 10.57.2.2
ip -n $R1 route add unreachable 10.57.4.0/24
ip -n $R1 route add prohibit 10.57.5.0/24
ip -n $R2 route add default via 10.57.2.1
ip -n $T route add default via 10.57.3.1
for n in $R1 $R2; do ip netns exec "$n" sysctl -qw net.ipv4.ip_forward=1; done
# Routers answer errors without rate limits, so that every probe hears back.
for n in $R1 $R2; do ip netns exec "$n" sysctl -qw net.ipv4.icmp_ratelimit=0; done
mkdir -p "/etc/netns/$H"
cat > "/etc/netns/$H/hosts" <<HOSTS
127.0.0.1 localhost
10.57.1.1 pt-router1
10.57.2.2 pt-router2
10.57.3.1 pt-router2-lan
10.57.3.2 pt-target
10.57.3.4 pt-target-b
HOSTS
echo "nameserver 127.0.0.1" > "/etc/netns/$H/resolv.conf"
ip netns exec $H "$@"
