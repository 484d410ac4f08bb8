#!/usr/bin/env python3
"""A small telnet server that the client tests talk to, with a control port.

The telnet side accepts connections (the newest is the current one), keeps
every byte it receives and reads them as telnet (RFC 854): option commands,
IAC IAC as the data byte 255, subnegotiations. The control side takes one
command per line and answers one line:

  SEND <hex>      send the bytes to the current connection       OK | ERR ...
  RAW             the raw bytes received since CLEAR, as hex
  DATA            the data bytes received since CLEAR, as hex
  CMDS            the option commands received since CLEAR, "WONT 24,WILL 1"
  CLEAR           forget what was received                       OK
  CONNS           connections accepted so far
  OPEN            1 while a connection is open, else 0
  DROP            close the current connection                   OK
  DROPNEW 1|0     close every new connection at once, or not     OK
  HOLD 1|0        stop reading from connections, or go on        OK
  QUEUED          bytes waiting unread in the current connection
  SHUTDOWN        stop listening, then close the current one     OK

At start it prints "PORTS <telnet port> <control port>" and serves until it
is killed.
"""

import argparse
import asyncio
import fcntl
import socket
import struct
import sys
import termios

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
NAMES = {DONT: "DONT", DO: "DO", WONT: "WONT", WILL: "WILL"}


class TelnetReader:
    """Splits a received byte stream into data bytes and commands."""

    def __init__(self, peer):
        self.peer = peer
        self.state = "data"
        self.verb = None

    def feed(self, chunk):
        for byte in chunk:
            if self.state == "data":
                if byte == IAC:
                    self.state = "iac"
                else:
                    self.peer.data.append(byte)
            elif self.state == "iac":
                if byte == IAC:
                    self.peer.data.append(IAC)
                    self.state = "data"
                elif byte in NAMES:
                    self.verb = byte
                    self.state = "option"
                elif byte == SB:
                    self.state = "sb"
                else:
                    self.peer.commands.append("CMD %d" % byte)
                    self.state = "data"
            elif self.state == "option":
                self.peer.commands.append("%s %d" % (NAMES[self.verb], byte))
                self.state = "data"
            elif self.state == "sb":
                if byte == IAC:
                    self.state = "sb-iac"
            elif self.state == "sb-iac":
                self.state = "data" if byte == SE else "sb"


class Peer:
    def __init__(self):
        self.raw = bytearray()
        self.data = bytearray()
        self.commands = []
        self.connections = 0
        self.current = None
        self.drop_new = False
        self.reading = asyncio.Event()
        self.reading.set()
        self.servers = []

    async def on_telnet(self, reader, writer):
        self.connections += 1
        sock = writer.get_extra_info("socket")
        if sock is not None:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.drop_new:
            writer.close()
            return
        self.current = writer
        parser = TelnetReader(self)
        try:
            while True:
                await self.reading.wait()
                chunk = await reader.read(4096)
                if not chunk:
                    break
                self.raw += chunk
                parser.feed(chunk)
        except ConnectionError:
            pass
        finally:
            if self.current is writer:
                self.current = None
            writer.close()

    async def command(self, line):
        words = line.split()
        if not words:
            return "ERR empty"
        verb, args = words[0].upper(), words[1:]
        if verb == "SEND":
            if self.current is None:
                return "ERR no connection"
            self.current.write(bytes.fromhex("".join(args)))
            await self.current.drain()
            return "OK"
        if verb == "RAW":
            return self.raw.hex()
        if verb == "DATA":
            return self.data.hex()
        if verb == "CMDS":
            return ",".join(self.commands)
        if verb == "CLEAR":
            self.raw.clear()
            self.data.clear()
            self.commands.clear()
            return "OK"
        if verb == "CONNS":
            return str(self.connections)
        if verb == "OPEN":
            return "1" if self.current is not None else "0"
        if verb == "DROP":
            if self.current is not None:
                self.current.close()
                self.current = None
            return "OK"
        if verb == "DROPNEW":
            self.drop_new = args[:1] == ["1"]
            return "OK"
        if verb == "HOLD":
            if args[:1] == ["1"]:
                self.reading.clear()
            else:
                self.reading.set()
            return "OK"
        if verb == "QUEUED":
            sock = self.current.get_extra_info("socket") if self.current is not None else None
            if sock is None:
                return "0"
            queued = fcntl.ioctl(sock.fileno(), termios.FIONREAD, struct.pack("i", 0))
            return str(struct.unpack("i", queued)[0])
        if verb == "SHUTDOWN":
            # Listening ends first, so that a client reconnecting at once is
            # refused.
            for server in self.servers:
                server.close()
            if self.current is not None:
                self.current.close()
                self.current = None
            return "OK"
        return "ERR unknown command " + verb

    async def on_control(self, reader, writer):
        while True:
            line = await reader.readline()
            if not line:
                break
            answer = await self.command(line.decode().strip())
            writer.write((answer + "\n").encode())
            await writer.drain()
        writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", action="append", help="address to listen on (repeatable)")
    options = parser.parse_args()
    hosts = options.host or ["127.0.0.1"]

    peer = Peer()
    port = 0
    for host in hosts:
        server = await asyncio.start_server(peer.on_telnet, host, port)
        port = server.sockets[0].getsockname()[1]
        peer.servers.append(server)
    control = await asyncio.start_server(peer.on_control, "127.0.0.1", 0)
    print("PORTS %d %d" % (port, control.sockets[0].getsockname()[1]), flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
