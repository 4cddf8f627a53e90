#!/usr/bin/env bash
# Installs the named Debian packages that are not installed yet:
#   scripts/install-packages.sh [apt-get install option...] package...
# Words that start with '-' are passed to apt-get install as they are.
set -euo pipefail

options=()
packages=()
for word in "$@"; do
  if [[ $word == -* ]]; then options+=("$word"); else packages+=("$word"); fi
done

missing=()
find_missing() {
  missing=()
  for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
}
find_missing
((${#missing[@]})) || exit 0

# One install at a time, and what is missing looked at again once the lock
# is held: .ci/run installs the Windows step's packages beside the other
# steps, and apt-get update does not wait for another one's lock on the lists.
lock=/tmp/bumpweld-install-packages.lock
[[ -e $lock ]] || : >"$lock"
exec 9<"$lock"
flock 9
find_missing
((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
# Wait for another apt or dpkg run to finish rather than fail on its lock.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
"${sudo_cmd[@]}" apt-get "${wait_for_lock[@]}" update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get "${wait_for_lock[@]}" install -y -qq "${options[@]}" "${missing[@]}" >/dev/null
