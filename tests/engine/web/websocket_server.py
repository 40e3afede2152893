#!/usr/bin/env python3
"""Loopback web-socket peer of the socket tests and benchmarks (python3-websockets).

Listens on 127.0.0.1 only, on ports the system picks, and prints one line
"ports <ws> <wss> <silent>" once it listens (wss only with --cert and --key;
0 otherwise). It ends when its standard input closes, so it never outlives
the test that started it. What a connection gets depends on its path:

  /echo          every message comes back as it was (text as text, bytes as bytes)
  /close/C/R     the server closes at once with code C and reason R
  /drop          on the first message the TCP connection is cut, no close frame
  /headers/NAME  sends the value of request header NAME, then echoes
  /pings         answers each message with the number of pings it got so far

The silent port accepts TCP connections and never says a word.
"""
import argparse
import asyncio
import ssl
import sys
import urllib.parse

import websockets
import websockets.legacy.server


class CountingProtocol(websockets.legacy.server.WebSocketServerProtocol):
    """Counts the client's pings: the library answers each with pong()."""

    pings_received = 0

    async def pong(self, data=b""):
        self.pings_received += 1
        await super().pong(data)


async def handler(ws, path=None):
    path = urllib.parse.unquote(ws.path)
    try:
        if path.startswith("/echo"):
            async for message in ws:
                await ws.send(message)
        elif path.startswith("/close/"):
            _, _, code, reason = path.split("/", 3)
            await ws.close(int(code), reason)
        elif path.startswith("/drop"):
            await ws.recv()
            ws.transport.abort()
        elif path.startswith("/headers/"):
            await ws.send(ws.request_headers.get(path[len("/headers/"):], ""))
            async for message in ws:
                await ws.send(message)
        elif path.startswith("/pings"):
            async for message in ws:
                await ws.send(str(ws.pings_received))
        else:
            await ws.close(4404, "unknown path")
    except websockets.ConnectionClosed:
        pass


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    options = dict(create_protocol=CountingProtocol, max_size=None, compression=None)
    plain = await websockets.serve(handler, "127.0.0.1", 0, **options)
    secure_port = 0
    if args.cert and args.key:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        secure = await websockets.serve(handler, "127.0.0.1", 0, ssl=context, **options)
        secure_port = secure.sockets[0].getsockname()[1]

    held = []

    async def hold(reader, writer):
        held.append(writer)  # never answered, never closed

    silent = await asyncio.start_server(hold, "127.0.0.1", 0)
    print("ports", plain.sockets[0].getsockname()[1], secure_port, silent.sockets[0].getsockname()[1], flush=True)

    # Ends when the parent closes our standard input (or dies).
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)


if __name__ == "__main__":
    asyncio.run(main())
