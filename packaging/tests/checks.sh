#!/bin/sh
# Checks of the installed desktop integration and of the Debian package.
#   checks.sh install  CMAKE BUILD_DIR PREFIX "APP_ID..." "PROGRAM..."
#   checks.sh desktop  PREFIX APP_ID "PROGRAM..." NAME EXEC MIME_TYPES
#   checks.sh metainfo PREFIX APP_ID VERSION
#   checks.sh mime-xml PREFIX APP_ID
#   checks.sh mime-db  PREFIX APP_ID MIME_TYPE
#   checks.sh deb      CPACK BUILD_DIR OUT_DIR "FORM_ID PANEL_ID" VERSION "PROGRAM..."
# APP_ID... are the ids of the desktop entries; PROGRAM... the programs that this build made (maybe none).
# Exits 77 (skipped) when the tool a check needs is not installed.
set -eu

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need() {
    command -v "$1" >/dev/null 2>&1 || {
        echo "SKIP: $1 is not installed ($2)"
        exit 77
    }
}

# Width and height of a PNG, from its IHDR chunk.
png_size() {
    w=$(od -An -tu1 -j16 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
    h=$(od -An -tu1 -j20 -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
    echo "${w}x${h}"
}

icon_sizes="16 22 24 32 48 64 128 256"

check_install() {
    cmake=$1 build=$2 prefix=$3 ids=$4 programs=$5
    rm -rf "$prefix"
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

    for id in $ids; do
        for f in "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
            "share/icons/hicolor/scalable/apps/$id.svg"; do
            [ -s "$prefix/$f" ] || fail "$f is not installed"
        done
        for size in $icon_sizes; do
            png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
            [ -s "$png" ] || fail "the ${size}x${size} icon $id is not installed"
            [ "$(od -An -c -j1 -N3 "$png" | tr -d ' ')" = PNG ] || fail "$png is not a PNG"
            [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png"), not ${size}x${size}"
            # Colour type 6: RGBA, so the icon has a transparent background.
            [ "$(od -An -tu1 -j25 -N1 "$png" | tr -d ' ')" = 6 ] || fail "$png has no alpha channel"
        done
    done
    # The first id is the form's, which also names the ".si" file type.
    [ -s "$prefix/share/mime/packages/${ids%% *}.xml" ] || fail "the MIME package ${ids%% *}.xml is not installed"

    for program in $programs; do
        case $program in qelvane | qelvane-panel) ;; *) continue ;; esac
        manual="$prefix/share/man/man1/$program.1.gz"
        [ -s "$manual" ] || fail "the manual page of $program is not installed"
        # The page renders without a single warning, and every page it refers to is installed too.
        warnings=$(gzip -dc "$manual" | groff -k -t -man -ww -z -Tutf8 2>&1)
        [ -z "$warnings" ] || fail "the manual page of $program renders with warnings: $warnings"
        for seen in $(gzip -dc "$manual" | sed -n '/^\.SH 另见/,/^\.SH/s/^\.BR \([^ ]*\) (\([0-9]\)).*/\1.\2/p' | sed 's/\\-/-/g'); do
            [ -s "$prefix/share/man/man${seen##*.}/$seen.gz" ] ||
                fail "the manual page of $program refers to $seen, which is not installed"
        done
    done
    for program in $programs; do
        [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed or not executable"
        if ldd "$prefix/bin/$program" | grep -q 'not found'; then
            ldd "$prefix/bin/$program" >&2
            fail "the installed $program needs a library that is not found"
        fi
    done
    echo "installed into $prefix"
}

check_desktop() {
    prefix=$1 id=$2 programs=$3 name=$4 exec=$5 mime_types=$6
    need desktop-file-validate desktop-file-utils
    entry="$prefix/share/applications/$id.desktop"
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"

    value() { sed -n "s/^$1=//p" "$entry"; }
    [ "$(value Name)" = "$name" ] || fail "Name is '$(value Name)'"
    [ -n "$(value 'GenericName\[zh_CN\]')" ] || fail "no Chinese generic name"
    [ -n "$(value 'Comment\[zh_CN\]')" ] || fail "no Chinese comment"
    [ "$(value Exec)" = "$exec" ] || fail "Exec is '$(value Exec)'"
    case ";$(value Categories)" in *";Office;"*) ;; *) fail "not in the Office category" ;; esac

    # The entry must name what the installation really holds.
    icon=$(value Icon)
    [ -s "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named '$icon'"
    for size in $icon_sizes; do
        [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] ||
            fail "no ${size}x${size} icon named '$icon'"
    done
    for type in $(value MimeType | tr ';' ' '); do
        grep -q "<mime-type type=\"$type\">" "$prefix"/share/mime/packages/*.xml ||
            fail "MimeType $type is not defined by the installed MIME package"
    done
    [ "$(value MimeType)" = "$mime_types" ] || fail "MimeType is '$(value MimeType)', not '$mime_types'"
    program=$(value Exec | cut -d' ' -f1)
    case " $programs " in
    *" $program "*) [ -x "$prefix/bin/$program" ] || fail "Exec names a program that is not installed" ;;
    esac
    echo "desktop entry valid"
}

check_metainfo() {
    prefix=$1 id=$2 version=$3
    need appstreamcli appstream
    # validate-tree also checks that the launchable desktop entry is installed beside the metainfo.
    appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli rejects the installed tree"
    metainfo="$prefix/share/metainfo/$id.metainfo.xml"
    grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo id is not $id"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "no release entry for version $version"
    echo "metainfo valid"
}

check_mime_xml() {
    prefix=$1 id=$2
    need xmllint libxml2-utils
    xmllint --noout "$prefix/share/mime/packages/$id.xml" || fail "the MIME package is not well-formed XML"
    echo "MIME package well-formed"
}

check_mime_db() {
    prefix=$1 id=$2 type=$3
    need update-mime-database shared-mime-info
    db=$(mktemp -d)
    trap 'rm -rf "$db"' EXIT
    mkdir "$db/packages"
    cp "$prefix/share/mime/packages/$id.xml" "$db/packages/"
    update-mime-database "$db" || fail "update-mime-database rejects the MIME package"
    grep -q ":$type:\*\.si\$" "$db/globs2" || fail "*.si does not map to $type"
    grep -q "^$type text/plain\$" "$db/subclasses" || fail "$type is not a kind of text/plain"
    type_file="$db/$type.xml"
    grep -q '<comment>Qelvane expert data file</comment>' "$type_file" || fail "no English comment"
    grep -q '<comment xml:lang="zh_CN">专家信息文件</comment>' "$type_file" || fail "no Chinese comment"
    echo "*.si is $type"
}

# One package of the build: its fields, what it holds and whence its libraries come.
#   check_package DEB PROGRAMS FILES DEPENDS RECOMMENDS NOT_DEPENDS
check_package() {
    deb=$1 programs=$2 expected=$3 needed=$4 recommended=$5 refused=$6
    field() { dpkg-deb --field "$deb" "$1"; }
    [ -n "$(field Maintainer)" ] || fail "$deb: no Maintainer"
    [ -n "$(field Section)" ] || fail "$deb: no Section"
    [ "$(field Description | wc -l)" -gt 1 ] || fail "$deb: no long description"
    depends=$(field Depends)
    depends_on() { echo "$depends" | tr ',' '\n' | grep -q "^ *$1\( \|\$\)"; }
    for p in $needed; do
        depends_on "$p" || fail "$deb: Depends lacks $p: $depends"
    done
    for p in $refused; do
        ! depends_on "$p" || fail "$deb: Depends names $p: $depends"
    done
    for p in $recommended; do
        echo "$(field Recommends)" | tr ',' '\n' | grep -q "^ *$p\( \|\$\)" ||
            fail "$deb: Recommends lacks $p: $(field Recommends)"
    done

    files=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
    for program in $programs; do
        expected="$expected ./usr/bin/$program"
    done
    for f in $expected; do
        echo "$files" | grep -qx "$f" || fail "$deb lacks $f"
    done
    if echo "$files" | grep -v '^\./usr/' | grep -qv '^\./$'; then
        fail "$deb installs outside /usr: $(echo "$files" | grep -v '^\./usr/')"
    fi
    for program in $programs; do
        need readelf binutils
        bin="$out/$program"
        dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/bin/$program" >"$bin"
        chmod +x "$bin"
        ! readelf -S "$bin" | grep -q '\.debug_info' || fail "the packaged $program is not stripped"
        # Every library the program links against must come from a package it depends on.
        for soname in $(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            # ldd names the dynamic loader by its path alone (a program needs it by name when it
            # reaches thread-local storage of a library, as std::call_once does).
            lib=$(ldd "$bin" | awk -v so="$soname" '$1 == so { print $3 } $1 ~ ("/" so "$") { print $1 }')
            [ -n "$lib" ] || fail "$soname is not found on this machine"
            owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null) ||
                fail "no package owns $lib"
            owner=${owner%%:*}
            depends_on "$owner" || fail "$program needs $soname from $owner, which Depends lacks: $depends"
        done
    done
    echo "$deb: $depends"
}

# The form, the panel's command line and the panel's window are three packages, so that a server
# without a desktop installs the command line without Qt Widgets, printing or the platform plugins.
check_deb() {
    cpack=$1 build=$2 out=$3 ids=$4 version=$5 programs=$6
    need dpkg-deb dpkg
    need dpkg-shlibdeps dpkg-dev
    rm -rf "$out"
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 || {
        cat "$out.log" >&2
        fail "cpack -G DEB failed"
    }
    form_id=${ids%% *} panel_id=${ids##* }
    entry() {
        echo "./usr/share/applications/$1.desktop ./usr/share/metainfo/$1.metainfo.xml
./usr/share/icons/hicolor/scalable/apps/$1.svg ./usr/share/icons/hicolor/48x48/apps/$1.png"
    }
    for program in $programs; do
        deb="$out/${program}_${version}_$(dpkg --print-architecture).deb"
        [ -f "$deb" ] || fail "no $(basename "$deb") in $out"
        [ "$(dpkg-deb --field "$deb" Package)" = "$program" ] || fail "$deb: Package is not $program"
        [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "$deb: Version is not $version"
        case $program in
        qelvane)
            check_package "$deb" qelvane "./usr/share/mime/packages/$form_id.xml ./usr/share/man/man1/qelvane.1.gz $(entry "$form_id")" \
                "fonts-noto-cjk qt6-qpa-plugins qt6-translations-l10n" fcitx5-frontend-qt6 ""
            ;;
        qelvane-panel)
            check_package "$deb" qelvane-panel ./usr/share/man/man1/qelvane-panel.1.gz \
                "fonts-noto-cjk libqt6sql6-sqlite libqt6sql6-psql" "" \
                "libqt6widgets6 libqt6printsupport6 qt6-qpa-plugins"
            ! dpkg-deb --contents "$deb" | grep -q '/applications/' || fail "$deb holds a desktop entry"
            ;;
        qelvane-panel-window)
            check_package "$deb" qelvane-panel-window "$(entry "$panel_id")" \
                "qelvane-panel qt6-qpa-plugins fonts-noto-cjk qt6-translations-l10n libqt6sql6-sqlite libqt6sql6-psql" \
                "qelvane fcitx5-frontend-qt6" ""
            dpkg-deb --field "$deb" Depends | grep -q "qelvane-panel (= $version)" ||
                fail "$deb does not depend on qelvane-panel of its own version"
            ;;
        *) fail "no package is known for $program" ;;
        esac
    done
}

what=$1
shift
case "$what" in
install) check_install "$@" ;;
desktop) check_desktop "$@" ;;
metainfo) check_metainfo "$@" ;;
mime-xml) check_mime_xml "$@" ;;
mime-db) check_mime_db "$@" ;;
deb) check_deb "$@" ;;
*) fail "unknown check $what" ;;
esac
