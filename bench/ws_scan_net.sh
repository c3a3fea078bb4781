#!/bin/bash
# Runs the New Workspace scan benchmark inside a /24 of namespaces of its own:
#
#   scanner S 10.62.7.200/24 --veth-- hosts T 10.62.7.1 to 10.62.7.9
#
# so 10 addresses of the 254 answer (the nine of T and the scanner's own).
# The resolver points at nothing, so no look-up leaves the machine. Needs
# root (ip netns).
#   ws_scan_net.sh <program> [arguments...]
set -u
if [ "$(id -u)" != 0 ]; then echo "network namespaces need root" >&2; exit 1; fi
S=ws-wizard-bs-$$ T=ws-wizard-bt-$$
cleanup() {
  for n in $S $T; do
    ip netns del "$n" 2>/dev/null
    rm -rf "/etc/netns/$n"
  done
}
trap cleanup EXIT
for n in $S $T; do
  ip netns add "$n" || { echo "cannot make network namespaces" >&2; exit 1; }
  ip -n "$n" link set lo up
done
ip link add wswb$$s type veth peer name wswb$$t || exit 1
ip link set wswb$$s netns $S name eth0
ip link set wswb$$t netns $T name eth0
ip -n $S addr add 10.62.7.200/24 dev eth0
for i in $(seq 1 9); do ip -n $T addr add 10.62.7.$i/24 dev eth0; done
ip -n $S link set eth0 up
ip -n $T link set eth0 up
for n in $S $T; do ip netns exec "$n" sysctl -qw net.ipv4.icmp_ratelimit=0; done
mkdir -p "/etc/netns/$S"
printf '127.0.0.1 localhost\n10.62.7.1 bench-host1\n' > "/etc/netns/$S/hosts"
echo "nameserver 127.0.0.1" > "/etc/netns/$S/resolv.conf"
ip netns exec $S "$@"
