#!/usr/bin/env python3
"""Writes expert data files (".si") for the panel's tests and benchmarks.

Most files pass the content check; a share carries one typical fault each, some experts send the
same form twice (a duplicate), a few hold a memo of about a megabyte, and a few are no data files
at all (empty, truncated, binary). The same seed gives the same files.

usage: generate_si.py FOLDER COUNT [--seed N] [--large N] [--broken N] [--subfolders N]
"""

import argparse
import os
import random

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗"
GIVEN = "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华建国"
EMPLOYERS = ["某省公安厅物证鉴定中心", "某市公安局刑事科学技术研究所", "某大学法学院", "某消防研究所",
             "某市公安局网络安全保卫支队", "某省交通管理科学研究所"]
PROVINCES = ["安徽", "北京", "重庆", "福建", "甘肃", "广东", "广西", "贵州", "海南", "河北", "河南", "黑龙江",
             "湖北", "湖南", "吉林", "江苏", "江西", "辽宁", "内蒙", "宁夏", "青海", "山东", "山西", "陕西",
             "上海", "四川", "天津", "西藏", "新疆", "云南", "浙江"]
# First-level specialities with one second-level item of each.
SPECIALITIES = [("法庭科学", "痕迹检验技术"), ("火灾科学与消防工程", "火灾调查技术"),
                ("网络与信息系统安全技术", "网络安全技术")]
MEMO_WORDS = "主持完成国家重点研发计划项目发表论文获得省部级科技进步奖制定行业标准研究痕迹检验新方法"

# One fault each: the field's line (0-based among the 33 values) and the value it gets.
FAULTS = [
    (0, ""),                     # name missing
    (2, "1975年13月"),           # month out of range
    (2, "1975-06"),              # birth in the wrong layout
    (12, "1997年至1993年"),      # period years in the wrong order
    (25, "01012345678"),         # office telephone without "-"
    (26, "1380000000"),          # mobile of ten digits
    (26, "１３８００００００００"),  # full-width digits
    (30, "太短的成就"),          # memo too short
]


def memo(rng, characters):
    text = "".join(rng.choice(MEMO_WORDS) for _ in range(characters))
    lines = [text[i:i + 60] for i in range(0, len(text), 60)]
    return "\r\n".join(lines)


def expert(rng, n):
    year = rng.randint(1955, 1990)
    first, second = rng.choice(SPECIALITIES)
    start = year + 18
    return [
        rng.choice(SURNAMES) + rng.choice(GIVEN) + rng.choice(GIVEN),
        rng.choice(["男", "女"]),
        "%d年%02d月" % (year, rng.randint(1, 12)),
        "汉族", "中共党员", "主任", rng.choice(EMPLOYERS), "", "研究员", "正高", "英语", "博士",
        "%d年至%d年" % (start, start + 4), "某大学", "化学",
        "%d年至%d年" % (start + 4, start + 7), "某大学", "法医学",
        "", "", "", "", "", "",
        "理化分析、痕迹检验",
        "010-%08d" % rng.randint(0, 99999999),
        "13%09d" % n,
        "expert%d@example.cn" % n,
        first, second,
        memo(rng, rng.randint(120, 280)),
        "同意", rng.choice(PROVINCES),
    ]


def file_bytes(values, locked=False):
    lines = values + ["-1" if locked else "0", "v3.0"]
    return "".join(line + "\r\n" for line in lines).encode("gbk")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("count", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--large", type=int, default=3, help="files with a memo of about 1 MB")
    parser.add_argument("--broken", type=int, default=3, help="files that are no data files")
    parser.add_argument("--subfolders", type=int, default=10)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.folder, exist_ok=True)
    previous = None
    for n in range(args.count):
        sub = os.path.join(args.folder, "batch%02d" % (n % max(args.subfolders, 1)))
        os.makedirs(sub, exist_ok=True)
        path = os.path.join(sub, "expert%05d.si" % n)
        if n < args.broken:
            data = [b"", file_bytes(expert(rng, n))[:200], bytes(rng.randrange(256) for _ in range(4096))][n % 3]
        else:
            values = expert(rng, n)
            if n < args.broken + args.large:
                values[30] = memo(rng, 500_000)
            elif previous is not None and rng.random() < 0.03:
                values = list(previous)  # the same expert sent the form again
            elif rng.random() < 0.3:
                line, value = rng.choice(FAULTS)
                values[line] = value
            previous = values
            data = file_bytes(values, locked=rng.random() < 0.5)
        with open(path, "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
