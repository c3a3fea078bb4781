#!/bin/bash
# Runs a test program where it may not send ICMP: in a network namespace of
# its own whose net.ipv4.ping_group_range admits no group (so no ping
# socket), without CAP_NET_RAW even in its bounding set (so the ICMP helper
# it starts opens no raw socket either). Needs root (unshare, sysctl in the
# new namespace, capsh); without it the test is skipped (exit 77).
#   icmp_rights_test.sh <program> [arguments...]
set -u
if [ "$(id -u)" != 0 ]; then echo "SKIP: making the namespace needs root"; exit 77; fi
for tool in unshare capsh ip sysctl; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
exec unshare -n -- /bin/bash -c '
  ip link set lo up || exit 1
  sysctl -qw net.ipv4.ping_group_range="1 0" || { echo "SKIP: cannot set ping_group_range"; exit 77; }
  exec capsh --drop=cap_net_raw -- -c "exec \"\$0\" \"\$@\"" "$@"' icmp-rights "$@"
