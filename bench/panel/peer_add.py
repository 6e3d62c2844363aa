#!/usr/bin/env python3
"""The one-thread peer of `qelvane-panel add`: what a careful script does with the same files.

For each ".si" file under the folders: read it, take its SHA-256, read the 33 values as the form's reader
does (lines split at CR LF, lone CR or lone LF; the memo takes every line the other values leave; drop-down
values only when they name one of the list's items), run the same content check (the completeness walk,
then the date, period, achievements, telephone and mobile checks, at most one fault per field, the first
box of each), and upsert the row and its faults into an SQLite file in write-ahead-log mode, all in one
transaction. With --rescan, a file whose size and modification time are those stored is passed over
unread, and the files no longer there are marked vanished.

Prints one line: "N files: passed P, faults F, unreadable U; added A, updated U, unchanged C, vanished V".

usage: peer_add.py [--rescan] STORE FOLDER...
"""

import argparse
import datetime
import hashlib
import os
import re
import sqlite3
import sys

# The stored controls in the file's order: name, kind (T text field, D drop-down, M memo), optional.
SECOND_LEVEL = (
    "法医病理技术,法医临床技术,法医物证技术,理化分析技术,毒物、毒品分析及禁毒技术,痕迹检验技术,"
    "文件检验技术,声纹技术,影像技术,心理测试技术,现场勘验检查技术,警犬技术,法庭科学管理技术\\"
    "火灾科学基础技术,消防工程应用技术,消防管理技术,灭火救援技术与装备,火灾调查技术,"
    "消防检测及评定技术,消防标准化研究\\"
    "计算机系统安全技术,信息安全技术,网络安全技术,电子数据加密与解密技术,电子物证勘查/取证技术\\"
    "技术侦察二级专业保密\\"
    "交通工程技术,车辆安全管理技术,交通安全设施,交通监控技术,交通事故处理技术,交通管理信息技术\\"
    "非致命性武器,致命性武器,警械及警具,个人防护装备,特种车辆,警用特殊器材\\"
    "安防产品及技术,安防工程,安全检查及探测技术,防、排爆技术,安防管理技术\\"
    "公安专用计算机网络技术,警用移动通信系统及设备,警用应急保障系统及设备\\"
    "警用地理信息辅助决策技术,公安业务信息管理技术,公安机关办公自动化技术,公安信息系统应用开发技术,"
    "公安信息综合分析、处理技术,公安信息规范及标准,公安情报综合分析技术\\"
    "居民身份证制作技术,护照制作技术,驾驶证制证技术,其它有效证件制作技术")
SPECIALITY_ROWS = [row.split(",") for row in SECOND_LEVEL.split("\\")]

ITEMS = {
    "comboBox1": ["男", "女"],
    "comboBox2": ["汉族", "蒙古族", "回族", "藏族", "维吾尔族", "苗族", "彝族", "壮族", "布依族", "朝鲜族", "其他"],
    "comboBox3": ["中共党员", "民主党派", "群众"],
    "comboBox4": ["院士", "正高", "副高", "中级", "初级", "其他"],
    "comboBox5": ["博士后", "博士", "硕士", "学士", "其他"],
    "comboBox6": ["法庭科学", "火灾科学与消防工程", "网络与信息系统安全技术", "技术侦察", "道路交通管理技术",
                  "警用武器装备技术", "安全防范技术", "公安专用通信技术", "公安业务信息应用技术", "制证技术"],
    "comboBox8": ["同意", "有困难"],
    "ComboBox9": ["安徽", "北京", "重庆", "福建", "甘肃", "广东", "广西", "贵州", "海南", "河北", "河南", "黑龙江",
                  "湖北", "湖南", "吉林", "江苏", "江西", "辽宁", "内蒙", "宁夏", "青海", "山东", "山西", "陕西",
                  "上海", "四川", "天津", "西藏", "新疆", "云南", "浙江"],
}
ITEMS = {name: [item.encode("gbk") for item in items] for name, items in ITEMS.items()}
SPECIALITY_ROWS = [[item.encode("gbk") for item in row] for row in SPECIALITY_ROWS]

OPTIONAL = {"edit5", "edit13", "edit14", "edit15", "edit17", "edit18", "edit19", "edit21", "edit22", "edit23",
            "edit27"}
FIELDS = ([("edit1", "T"), ("comboBox1", "D"), ("edit2", "T"), ("comboBox2", "D"), ("comboBox3", "D"),
           ("edit3", "T"), ("edit4", "T"), ("edit5", "T"), ("edit6", "T"), ("comboBox4", "D"), ("edit7", "T"),
           ("comboBox5", "D")]
          + [(name, "T") for name in ("edit9", "edit10", "edit11", "edit13", "edit14", "edit15", "edit17",
                                      "edit18", "edit19", "edit21", "edit22", "edit23")]
          + [("edit24", "T"), ("edit25", "T"), ("edit26", "T"), ("edit27", "T"), ("comboBox6", "D"),
             ("comboBox7", "D"), ("Memo1", "M"), ("comboBox8", "D"), ("ComboBox9", "D")])
POSITION = {name: i for i, (name, _) in enumerate(FIELDS)}
LINES_BESIDE_MEMO = 34


def gbk(text):
    return text.encode("gbk")


NOT_FILLED = gbk("发现未填写项目！")
PLACEHOLDER = gbk("发现未完整填写项！\r请将\"X\"用半角数字替换。")
BIRTH = [gbk(t) for t in ("数据长度异常，请检查格式。\r格式应如\"2011年01月\"形式。",
                          "填写的日期格式不正确！\r格式应如\"2011年01月\"形式。",
                          "年份格式不正确！\r应如\"2011年\"形式。", "日期数值不正确！\r请填写合理的数值。")]
PERIOD = [gbk(t) for t in ("数据长度异常，请检查格式。\r格式应如\"1980年至2010年\"形式。",
                           "填写的格式不正确！\r格式应如\"1980年至2010年\"形式。",
                           "年份的数值不正确！\r应如\"2011年\"形式。", "年份的大小关系不正确！")]
PHONE_NO_HYPHEN = gbk("填写的格式不正确！格式应如\"010-12345678\"形式。\r其中的\"-\"是英文半角字符，电话的位数允许有变化。")
PHONE_ILLEGAL = gbk("发现非法字符！\r除英文半角字符\"-\"外，\r全部应为半角数字。")
MOBILE_LENGTH = gbk("手机号码应该为11位。")
MOBILE_ILLEGAL = gbk("发现非法字符！\r全部应为半角数字。")
MEMO_SHORT = gbk("请多填写一些学术成就（不少于100字），以便参考选择专家。")
MEMO_LONG = gbk("超过300字了，请适当减少一些字数。")
YEAR, MONTH, YEAR_TO = gbk("年"), gbk("月"), gbk("年至")
FULL_WIDTH_DIGITS = [gbk(d) for d in "０１２３４５６７８９"]


def lines_of(data):
    """The file's lines: a zero byte ends the text; CR LF, a lone CR or a lone LF ends a line."""
    text = data.split(b"\0", 1)[0]
    lines = re.split(b"\r\n|\r|\n", text)
    if text and text[-1:] in (b"\r", b"\n"):
        lines.pop()
    elif not text:
        lines = []
    return lines


def read_values(data):
    """The 33 values (bytes) and the lock flag, or None when the bytes are no whole data file."""
    lines = lines_of(data)
    memo_lines = len(lines) - LINES_BESIDE_MEMO if len(lines) > LINES_BESIDE_MEMO + 1 else 1
    values, at, speciality = [], 0, -1
    for name, kind in FIELDS:
        if kind == "M":
            if len(lines) - at < memo_lines:
                return None
            values.append(b"\r\n".join(lines[at:at + memo_lines]))
            at += memo_lines
            continue
        if at >= len(lines):
            return None
        line = lines[at]
        at += 1
        if kind == "T":
            values.append(line)
            continue
        items = ITEMS.get(name) if name != "comboBox7" else (
            SPECIALITY_ROWS[speciality] if 0 <= speciality < len(SPECIALITY_ROWS) else [])
        wanted = line.decode("gbk", "replace").casefold()
        chosen = next((i for i, item in enumerate(items) if item.decode("gbk").casefold() == wanted), -1)
        if name == "comboBox6":
            speciality = chosen
        values.append(items[chosen] if chosen >= 0 else b"")
    locked = False
    if len(lines) - at == 2:
        flag = lines[at].strip(b" ")
        if re.fullmatch(rb"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", flag):
            locked = any(c not in b"0.+-" for c in flag.split(b"e")[0].split(b"E")[0])
        elif flag.lower() in (b"true", b"false"):
            locked = flag.lower() == b"true"
        else:
            return None
    return values, locked


def trim(value):
    start, end = 0, len(value)
    while start < end and value[start] <= 0x20:
        start += 1
    while end > start and value[end - 1] <= 0x20:
        end -= 1
    return value[start:end]


def character_count(text):
    """The achievements' count: pairs of code 936 above B0A0, then half- and full-width letters and digits."""
    count, i, n = 0, 0, len(text)
    while i < n:
        if text[i] >= 0xA1 and i + 1 < n:
            if text[i] > 0xB0 or (text[i] == 0xB0 and text[i + 1] >= 0xA1):
                count += 1
            i += 2
        else:
            i += 1
    for i, b in enumerate(text):
        half = 48 <= b <= 57 or 65 <= b <= 90 or 97 <= b <= 122
        full = i > 0 and text[i - 1] == 0xA3 and (0xB0 <= b <= 0xB9 or 0xC1 <= b <= 0xDA or 0xE1 <= b <= 0xFA)
        count += 1 if half or full else 0
    return count


def is_year(t, at):
    return t[at:at + 1] in (b"1", b"2") and t[at + 1:at + 4].isdigit() and len(t[at + 1:at + 4]) == 3


def read_number(text):
    """The number the digits at the start of the text make (after spaces and a sign), 0 for none."""
    match = re.match(rb" *[+-]?(\d*)", text)
    return int(match.group(1)) if match.group(1) else 0


def check_birth(t):
    t = trim(t)
    if len(t) != 10:
        return BIRTH[0]
    if b"X" in t:
        return PLACEHOLDER
    if t.find(YEAR) != 4 or t.find(MONTH) != 8:
        return BIRTH[1]
    if not is_year(t, 0):
        return BIRTH[2]
    year, month = read_number(t[0:4]), read_number(t[6:8])
    if not 1 <= year <= 9999 or not 1 <= month <= 12:
        return BIRTH[3]
    return None


def check_period(t):
    t = trim(t)
    if len(t) != 14:
        return PERIOD[0]
    if b"X" in t:
        return PLACEHOLDER
    if t.find(YEAR_TO) != 4 or t[8:].find(YEAR) != 4:
        return PERIOD[1]
    if not is_year(t, 0) or not is_year(t, 8):
        return PERIOD[2]
    return PERIOD[3] if t[0:4] > t[8:12] else None


def check_phone(t):
    if b"-" not in t:
        return PHONE_NO_HYPHEN
    hyphen = t.index(b"-")
    return PHONE_ILLEGAL if any(not (48 <= b <= 57) for i, b in enumerate(t) if i != hyphen) else None


def check_mobile(t):
    if len(t) != 11:
        return MOBILE_LENGTH
    return MOBILE_ILLEGAL if not t.isdigit() else None


def check_memo(t):
    count = character_count(t)
    return MEMO_SHORT if count < 100 else MEMO_LONG if count > 300 else None


def full_width_digit(value):
    """The first full-width digit of a text field, read in pairs as the form does."""
    i = 0
    while i < len(value):
        if value[i] < 0x81:
            i += 1
            continue
        if value[i:i + 2] in FULL_WIDTH_DIGITS:
            return value[i:i + 2]
        i += 2
    return None


def content_faults(values):
    """(position, message) of each field at fault, in the order the window meets them."""
    faults = {}
    for position, (name, kind) in enumerate(FIELDS):
        value = values[position]
        if kind == "T":
            empty = not trim(value)
            if empty and name not in OPTIONAL:
                faults[position] = NOT_FILLED
            elif not empty:
                digit = full_width_digit(value)
                if digit is not None:
                    half = str(FULL_WIDTH_DIGITS.index(digit)).encode()
                    faults[position] = gbk("发现全角字符\"") + digit + gbk("\" ，替换为\"") + half + gbk("\"吗？")
        else:
            values[position] = trim(value)
            if not values[position]:
                faults[position] = NOT_FILLED
    checks = [("edit2", check_birth), ("edit9", check_period), ("edit13", None), ("edit17", None),
              ("edit21", None), ("Memo1", check_memo), ("edit25", check_phone), ("edit26", check_mobile)]
    for name, check in checks:
        position = POSITION[name]
        if position in faults:
            continue
        value = values[position]
        if check is None:
            message = check_period(value) if trim(value) else None
        else:
            message = check(value)
        if message is not None:
            faults[position] = message
    return [(position, faults[position]) for position in faults]


def files_under(folders):
    for folder in folders:
        for root, dirs, names in os.walk(os.path.abspath(folder)):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(".si"):
                    yield os.path.join(root, name)


SCHEMA = """
CREATE TABLE IF NOT EXISTS expert_file (
  id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size BIGINT NOT NULL, modified_ns BIGINT NOT NULL,
  content_hash TEXT, raw BLOB, locked INTEGER NOT NULL DEFAULT 0,
  verdict INTEGER NOT NULL CHECK (verdict IN (0, 1, 2)), error TEXT, fault_count INTEGER NOT NULL DEFAULT 0,
  first_fault TEXT, expert_key TEXT, newest INTEGER NOT NULL DEFAULT 0, vanished INTEGER NOT NULL DEFAULT 0,
  added_at TEXT NOT NULL, updated_at TEXT NOT NULL,
  %s);
CREATE TABLE IF NOT EXISTS fault (
  file_id BIGINT NOT NULL REFERENCES expert_file (id) ON DELETE CASCADE, position INTEGER NOT NULL,
  field TEXT NOT NULL, message TEXT NOT NULL, PRIMARY KEY (file_id, position));
CREATE INDEX IF NOT EXISTS expert_file_key ON expert_file (expert_key, modified_ns);
""" % ", ".join("%s TEXT" % name.lower() for name, _ in FIELDS)

# The newest file of each expert is marked; a readable file that names nobody is the newest of its own.
MARK_NEWEST = """
UPDATE expert_file SET newest = CASE WHEN vanished = 0 AND verdict <> 2 AND (expert_key IS NULL OR id =
  (SELECT d.id FROM expert_file d WHERE d.expert_key = expert_file.expert_key AND d.vanished = 0
   ORDER BY d.modified_ns DESC, d.id DESC LIMIT 1)) THEN 1 ELSE 0 END
"""

UPSERT = """
INSERT INTO expert_file (path, size, modified_ns, content_hash, raw, locked, verdict, error, fault_count,
  first_fault, expert_key, vanished, added_at, updated_at, %s) VALUES (%s)
ON CONFLICT (path) DO UPDATE SET size = excluded.size, modified_ns = excluded.modified_ns,
  content_hash = excluded.content_hash, raw = excluded.raw, locked = excluded.locked, verdict = excluded.verdict,
  error = excluded.error, fault_count = excluded.fault_count, first_fault = excluded.first_fault,
  expert_key = excluded.expert_key, vanished = 0,
  updated_at = excluded.updated_at, %s
RETURNING id
""" % (", ".join(name.lower() for name, _ in FIELDS), ", ".join("?" * (14 + len(FIELDS))),
       ", ".join("%s = excluded.%s" % (name.lower(), name.lower()) for name, _ in FIELDS))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rescan", action="store_true")
    parser.add_argument("store")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    db = sqlite3.connect(args.store, isolation_level=None)
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("PRAGMA foreign_keys = ON")
    db.executescript(SCHEMA)
    db.execute("BEGIN IMMEDIATE")
    known = {path: (size, mtime) for path, size, mtime in
             db.execute("SELECT path, size, modified_ns FROM expert_file WHERE vanished = 0")}
    now = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
    counts = {"passed": 0, "faults": 0, "unreadable": 0, "added": 0, "updated": 0, "unchanged": 0}
    seen = set()
    for path in files_under(args.folders):
        seen.add(path)
        info = os.stat(path)
        if args.rescan and known.get(path) == (info.st_size, info.st_mtime_ns):
            counts["unchanged"] += 1
            continue
        with open(path, "rb") as f:
            data = f.read()
        digest = hashlib.sha256(data).hexdigest()
        read = read_values(data) if data else None
        if read is None:
            error = "导入失败：不是完整的专家信息文件。" if data else "文件是空的，不是专家信息文件。"
            verdict, faults, values, locked, key = 2, [], [None] * len(FIELDS), 0, None
            counts["unreadable"] += 1
        else:
            values, locked = read
            stored = [v.decode("gbk", "replace") for v in values]
            faults = content_faults(list(values))
            verdict, error, values = (1 if faults else 0), None, stored
            # Same name, birth month and mobile number: the same expert; a file without a name is one.
            who = [trim(read[0][POSITION[name]]).decode("gbk", "replace") for name in ("edit1", "edit2", "edit26")]
            key = "|".join(who) if who[0] else None
            counts["faults" if faults else "passed"] += 1
        first = faults[0][1].decode("gbk", "replace") if faults else None
        # As the program does, a file that is no data file keeps neither its bytes nor their hash.
        if verdict == 2:
            digest, data = None, None
        row = db.execute(UPSERT, [path, info.st_size, info.st_mtime_ns, digest, data, int(locked), verdict, error,
                                  len(faults), first, key, 0, now, now] + values).fetchone()
        db.execute("DELETE FROM fault WHERE file_id = ?", row)
        db.executemany("INSERT INTO fault (file_id, position, field, message) VALUES (?, ?, ?, ?)",
                       [(row[0], n, FIELDS[p][0], m.decode("gbk", "replace")) for n, (p, m) in enumerate(faults)])
        counts["updated" if path in known else "added"] += 1
    vanished = [(path,) for path in known if path not in seen]
    db.executemany("UPDATE expert_file SET vanished = 1 WHERE path = ?", vanished)
    db.execute(MARK_NEWEST)
    db.execute("COMMIT")
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    files = counts["passed"] + counts["faults"] + counts["unreadable"] + counts["unchanged"]
    print("%d files: passed %d, faults %d, unreadable %d; added %d, updated %d, unchanged %d, vanished %d" % (
        files, counts["passed"], counts["faults"], counts["unreadable"], counts["added"], counts["updated"],
        counts["unchanged"], len(vanished)))


if __name__ == "__main__":
    sys.exit(main())
