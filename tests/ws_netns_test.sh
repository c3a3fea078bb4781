#!/bin/bash
# Runs a test program inside a routed network of namespaces of its own:
#
#   net A 10.61.1.0/29: console host H .2, host A1 .3, router R1 .1
#   net B 10.61.2.0/29: R1 .1, router R2 .2
#   net C 10.61.3.0/29: R2 .1, host C1 .2 (a real snmpd on port 161, "public")
#   R2 also holds 10.61.9.1, the outside host the way out is traced to.
#
# Names come from /etc/netns/<H>/hosts; the resolver points at nothing, so
# no look-up leaves the machine. Needs root (ip netns); without it the test
# is skipped (exit 77).
#   ws_netns_test.sh <program> [arguments...]
set -u
if [ "$(id -u)" != 0 ]; then echo "SKIP: network namespaces need root"; exit 77; fi
command -v ip >/dev/null || { echo "SKIP: the ip command (iproute2) is missing"; exit 77; }
[ -x /usr/sbin/snmpd ] || { echo "SKIP: snmpd is missing"; exit 77; }

tag=ws$$
H=ws-h-$$ A1=ws-a1-$$ R1=ws-r1-$$ R2=ws-r2-$$ C1=ws-c1-$$
dir=$(mktemp -d /tmp/ws-netns-XXXXXX)
snmpd_pid=
cleanup() {
  [ -n "$snmpd_pid" ] && kill "$snmpd_pid" 2>/dev/null
  for n in $H $A1 $R1 $R2 $C1; do
    ip netns del "$n" 2>/dev/null
    rm -rf "/etc/netns/$n"
  done
  ip link del "${tag}br" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
for n in $H $A1 $R1 $R2 $C1; do
  ip netns add "$n" || { echo "SKIP: cannot make network namespaces"; exit 77; }
  ip -n "$n" link set lo up
done
# Net A is a bridge in R1 with three ports (H, A1 and R1's own side).
ip -n $R1 link add br0 type bridge
ip -n $R1 link set br0 up
ip -n $R1 addr add 10.61.1.1/29 dev br0
port() {  # port <ns> <addr> <name>
  ip link add "${tag}$3" type veth peer name "${tag}p$3" || exit 1
  ip link set "${tag}$3" netns "$1" name eth0
  ip link set "${tag}p$3" netns $R1 name "p$3"
  ip -n "$1" addr add "$2" dev eth0
  ip -n "$1" link set eth0 up
  ip -n $R1 link set "p$3" master br0
  ip -n $R1 link set "p$3" up
}
port $H 10.61.1.2/29 h
port $A1 10.61.1.3/29 a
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
link $R1 10.61.2.1/29 $R2 10.61.2.2/29 2
link $R2 10.61.3.1/29 $C1 10.61.3.2/29 3
ip -n $R2 addr add 10.61.9.1/32 dev lo
ip -n $H route add default via 10.61.1.1
ip -n $A1 route add default via 10.61.1.1
ip -n $R1 route add 10.61.3.0/29 via 10.61.2.2
ip -n $R1 route add 10.61.9.1/32 via 10.61.2.2
ip -n $R2 route add default via 10.61.2.1
ip -n $C1 route add default via 10.61.3.1
for n in $R1 $R2; do
  ip netns exec "$n" sysctl -qw net.ipv4.ip_forward=1
  ip netns exec "$n" sysctl -qw net.ipv4.icmp_ratelimit=0
done
mkdir -p "/etc/netns/$H"
cat > "/etc/netns/$H/hosts" <<HOSTS
127.0.0.1 localhost
10.61.1.1 ws-router1
10.61.1.3 ws-a1
10.61.2.2 ws-router2
10.61.3.1 ws-router2-c
10.61.3.2 ws-c1
HOSTS
echo "nameserver 127.0.0.1" > "/etc/netns/$H/resolv.conf"

# The agent of C1, on the standard port inside its own namespace.
printf 'rocommunity public\nagentaddress udp:10.61.3.2:161\n' > "$dir/snmpd.conf"
mkdir -p "$dir/persist"
SNMP_PERSISTENT_DIR="$dir/persist" SNMPCONFPATH="$dir" MIBS= \
  ip netns exec $C1 /usr/sbin/snmpd -f -Lf "$dir/snmpd.log" -C -c "$dir/snmpd.conf" -p "$dir/snmpd.pid" \
  -M "$dir" -m "" </dev/null >/dev/null 2>&1 &
snmpd_pid=$!
for i in $(seq 100); do grep -q "NET-SNMP version" "$dir/snmpd.log" 2>/dev/null && break; sleep 0.1; done
grep -q "NET-SNMP version" "$dir/snmpd.log" || { echo "snmpd did not start"; cat "$dir/snmpd.log"; exit 1; }

ip netns exec $H "$@"
