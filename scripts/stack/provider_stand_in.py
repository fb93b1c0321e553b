#!/usr/bin/python3
"""A local stand-in for the commodity-information provider.

Information interfaces over plain HTTP (form posts checked by token = MD5(username + timestamp +
MD5(password))) and the open price interface over HTTPS (username and password in the query), serving a
small fixed catalogue: four indicators in two products, a month of daily values in pages of 30, price
products in three of the seven price types and a week of daily prices for each.

Every request is appended to DIR/requests.jsonl with the password and token masked. Prints the HTTP
port and the HTTPS port on one line when ready; runs until killed.
"""
import argparse
import datetime
import hashlib
import json
import os
import threading
import time
import urllib.parse

from stand_in import JsonHandler, serve, tls_context

lock = threading.Lock()  # guards the record file
args = None

INDICATORS = [
    # unitid, proUnitName, tempid, tempName, proid, proName, unit, type
    (3001, "华东地区 聚乙烯 市场价", 11, "日度价格", 501, "聚乙烯", "元/吨", "日度"),
    (3002, "华南地区 聚乙烯 市场价", 11, "日度价格", 501, "聚乙烯", "元/吨", "日度"),
    (3101, "全国 甲醇 开工率", 12, "周度开工", 502, "甲醇", "%", "周度"),
    (3102, "山东 甲醇 出厂价", 11, "日度价格", 502, "甲醇", "元/吨", "日度"),
]

PRICE_PRODUCTS = {
    # type code -> [(id, productName, standard, modelName, unit, areaName, marketName, manufactureName)]
    "chuchang": [("p-7001", "聚乙烯", "LLDPE", "7042", "元/吨", "华北", "", "燕山石化")],
    "guonei": [("p-7101", "甲醇", "优等品", "", "元/吨", "山东", "鲁南市场", ""),
               ("p-7102", "聚丙烯", "拉丝", "T30S", "元/吨", "华东", "余姚市场", "")],
    "guoji": [("p-7102", "聚丙烯", "拉丝", "T30S", "美元/吨", "远东", "CFR", ""),
              ("p-7201", "原油", "布伦特", "", "美元/桶", "欧洲", "ICE", "")],
}


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def record(entry):
    for where in ("form", "query"):
        if where in entry:
            entry[where] = {k: ("***" if k in ("password", "token") else v) for k, v in entry[where].items()}
    with lock, open(os.path.join(args.dir, "requests.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def days_back(n):
    today = datetime.date.today()
    return [(today - datetime.timedelta(days=i)).isoformat() for i in range(n)]


def indicator_list():
    today = datetime.date.today().isoformat()
    return [{"unitid": u, "proUnitName": name, "tempid": t, "tempName": tn, "proid": pid, "proName": pn,
             "unit": unit, "type": kind, "maxdate": today, "isNormal": "1"}
            for u, name, t, tn, pid, pn, unit, kind in INDICATORS]


def indicator_values(unit_id):
    match = [i for i in INDICATORS if i[0] == unit_id]
    if not match:
        return []
    u, name, t, tn, pid, pn, unit, _ = match[0]
    now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")
    return [{"unit_id": u, "unit_name": name, "temp_id": t, "temp_name": tn, "temp_unit": unit, "pro_id": pid,
             "pro_cn_name": pn, "unit_value": round(7000 + (u % 100) * 10 + k * 1.5, 2), "unit_desc": "",
             "data_time": day, "upd_time": now, "add_time": now, "display_time": day}
            for k, day in enumerate(days_back(45))]


class Handler(JsonHandler):
    content_type = "application/json;charset=UTF-8"

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        length = int(self.headers.get("Content-Length") or 0)
        form = {k: v[0] for k, v in urllib.parse.parse_qs(self.rfile.read(length).decode(), keep_blank_values=True).items()}
        record({"time": time.time(), "method": "POST", "path": path, "form": dict(form)})
        expected = md5(args.username + form.get("timestamp", "") + md5(args.password))
        if form.get("username") != args.username or form.get("password") != args.password:
            return self.answer({"code": "0", "msg": "用户名或密码错误", "data": []})
        if form.get("token") != expected:
            return self.answer({"code": "0", "msg": "token校验失败", "data": []})
        if path == "/cust/interfacenew/getProductUnitListNew":
            return self.answer({"code": "1", "msg": "成功", "data": indicator_list()})
        if path == "/cust/interfacenew/getProductUnitDetailNew":
            start, end = form.get("startDate", ""), form.get("endDate", "")
            values = [v for v in indicator_values(int(form.get("id") or 0)) if start <= v["data_time"] <= end]
            size = int(form.get("pagesize") or 30)
            page = max(int(form.get("page") or 1), 1)
            pages = max((len(values) + size - 1) // size, 1)
            return self.answer({"code": "1", "msg": "成功", "data": values[(page - 1) * size:page * size],
                                "pagesize": size, "page": pages})
        self.answer({"code": "404", "msg": "no such interface", "data": []})

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        record({"time": time.time(), "method": "GET", "path": url.path, "query": dict(query)})
        if query.get("username") != args.username or query.get("password") != args.password:
            return self.answer({"code": 0, "msg": "用户名或密码错误", "data": []})
        kind = query.get("type", "")
        if url.path == "/price/getProduct":
            data = [{"id": i, "productName": n, "standard": s, "modelName": m, "unit": u, "areaName": a,
                     "priceType": kind, "memo": "", "marketName": mk, "manufactureName": mf}
                    for i, n, s, m, u, a, mk, mf in PRICE_PRODUCTS.get(kind, [])]
            return self.answer({"code": 1, "msg": "成功", "data": data})
        if url.path == "/price/getPrice":
            start, end, pid = query.get("inStartDate", ""), query.get("inEndDate", ""), query.get("id", "")
            base = 7000 + sum(map(ord, pid)) % 500
            data = [{"id": pid, "priceDate": day, "memo": "", "price": str(base + k), "cnyPrice": str(base + k),
                     "zsyPrice": "", "zshPrice": "", "lowPrice": str(base + k - 20), "highPrice": str(base + k + 20),
                     "risePrice": "5", "tonPrice": "", "priceType": kind, "updateDate": day}
                    for k, day in enumerate(days_back(8)) if start <= day <= end]
            return self.answer({"code": 1, "msg": "成功", "data": data})
        self.answer({"code": 404, "msg": "no such interface", "data": []})


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--username", required=True)
    p.add_argument("--password", required=True)
    args = p.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    http_port = serve(Handler)
    https_port = serve(Handler, context=tls_context(args.cert, args.key))
    print(http_port, https_port, flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
