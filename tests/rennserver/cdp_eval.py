#!/usr/bin/env python3
"""Evaluates a JavaScript expression in the first page of a running headless chromium over
its DevTools socket and prints the result's value. Usage: cdp_eval.py PROFILE_DIR EXPRESSION
(the port is read from PROFILE_DIR/DevToolsActivePort)."""
import base64, json, os, socket, struct, sys, urllib.request

profile, expression = sys.argv[1], sys.argv[2]
port = int(open(os.path.join(profile, "DevToolsActivePort")).read().split()[0])
pages = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json" % port, timeout=5))
target = [p for p in pages if p.get("type") == "page"][0]["webSocketDebuggerUrl"]
path = target.split(str(port), 1)[1]

s = socket.create_connection(("127.0.0.1", port), timeout=5)
key = base64.b64encode(os.urandom(16)).decode()
s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
           % (path, port, key)).encode())
reply = b""
while b"\r\n\r\n" not in reply:
    reply += s.recv(4096)
rest = reply.split(b"\r\n\r\n", 1)[1]

def send(text):
    data = text.encode()
    mask = os.urandom(4)
    head = bytes([0x81])
    if len(data) < 126:
        head += bytes([0x80 | len(data)])
    else:
        head += bytes([0x80 | 126]) + struct.pack(">H", len(data))
    s.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

def receive():
    global rest
    def need(n):
        global rest
        while len(rest) < n:
            rest += s.recv(65536)
        out, rest = rest[:n], rest[n:]
        return out
    b0, b1 = need(2)
    n = b1 & 0x7F
    if n == 126:
        n = struct.unpack(">H", need(2))[0]
    elif n == 127:
        n = struct.unpack(">Q", need(8))[0]
    return need(n).decode()

send(json.dumps({"id": 1, "method": "Runtime.evaluate",
                 "params": {"expression": expression, "returnByValue": True}}))
while True:
    message = json.loads(receive())
    if message.get("id") == 1:
        print(message["result"]["result"].get("value", ""))
        break
