#!/bin/sh
# Checks of the intake server's systemd unit and nginx site, as the real tools read them.
#   serve_checks.sh unit  SOURCE_FOLDER PROGRAM   systemd-analyze verify, with the program where the unit names it
#   serve_checks.sh nginx SOURCE_FOLDER           nginx -t on the site, with a made-up certificate
set -eu

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

what=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "$what" in
unit)
    program=$3
    unit="$work/qelvane-panel-serve@.service"
    sed "s#@CMAKE_INSTALL_FULL_BINDIR@/qelvane-panel-serve#$program#" "$source/qelvane-panel-serve@.service.in" >"$unit"
    # The unit names its manual page, which systemd-analyze looks up.
    mkdir -p "$work/man/man1"
    gzip -9n -c "$source/qelvane-panel-serve.1" >"$work/man/man1/qelvane-panel-serve.1.gz"
    out=$(MANPATH="$work/man" SYSTEMD_LOG_LEVEL=warning systemd-analyze verify "$unit" "$work/qelvane-panel-serve@8081.service" 2>&1) ||
        fail "systemd-analyze verify rejects the unit: $out"
    [ -z "$out" ] || fail "systemd-analyze verify warns: $out"
    for setting in DynamicUser=yes StateDirectory=qelvane-panel-serve ProtectSystem=strict ProtectHome=yes \
        NoNewPrivileges=yes PrivateTmp=yes PrivateDevices=yes 'CapabilityBoundingSet=$' SystemCallFilter=@system-service \
        MemoryDenyWriteExecute=yes RestrictAddressFamilies= ProtectKernelTunables=yes; do
        grep -q "^$setting" "$unit" || fail "the unit lacks $setting"
    done
    echo "the unit passes systemd-analyze verify"
    ;;
nginx)
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout "$work/key.pem" \
        -out "$work/cert.pem" >/dev/null 2>&1 || fail "openssl could not make a certificate"
    sed -e "s#/etc/ssl/qelvane-panel/fullchain.pem#$work/cert.pem#" -e "s#/etc/ssl/qelvane-panel/privkey.pem#$work/key.pem#" \
        -e "s#/var/log/nginx/qelvane-panel.log#$work/access.log#" "$source/qelvane-panel-serve.nginx" >"$work/site.conf"
    cat >"$work/nginx.conf" <<CONF
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
    client_body_temp_path $work/body;
    proxy_temp_path $work/proxy;
    include $work/site.conf;
}
CONF
    out=$(nginx -t -q -p "$work" -c "$work/nginx.conf" 2>&1) || fail "nginx -t rejects the site: $out"
    echo "nginx accepts the site"
    ;;
*) fail "unknown check $what" ;;
esac
