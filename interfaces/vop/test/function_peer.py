#!/usr/bin/python3
"""The other side of the function nodes, written from the wire format alone:
a call is {"callID", "args"} published on the node's channel, the answer the
bare result published on the channel the call identifier names, and a
provider announces itself with the key "<node>.published", written and
published on its own channel.

At start it prints "PORTS <control port>"; the control side takes one
command per line and answers one line:

  CALL <node> <timeout ms> <args JSON>
                 -> RESULT <answer text> | NOT PROVIDED | TIMEOUT
  PROVIDE <node> <answer JSON | ->
                 serve <node>: record each call's "args" and answer with the
                 text given ("-": never answer)             -> OK
  ARGS <node>    the "args" received so far, as a JSON list  -> ARGS [...]
  WITHDRAW <node>  stop serving, delete the marker          -> OK
"""

import argparse
import json
import socket
import sys
import threading
import uuid

import redis


def compact(value):
    return json.dumps(value, separators=(",", ":"), sort_keys=True)


class Peer:
    def __init__(self, db):
        self.db = db
        self.lock = threading.Lock()
        self.received = {}
        self.providers = {}

    def call(self, node, timeout_ms, args):
        call_id = node + "_" + str(uuid.uuid4())
        pubsub = self.db.pubsub()
        pubsub.subscribe(call_id)
        # The subscription must stand before the request goes out.
        pubsub.get_message(timeout=1.0)
        receivers = self.db.publish(node, compact({"callID": call_id, "args": json.loads(args)}))
        try:
            if receivers == 0:
                return "NOT PROVIDED"
            message = pubsub.get_message(ignore_subscribe_messages=True, timeout=timeout_ms / 1000.0)
            if message is None:
                return "TIMEOUT"
            return "RESULT " + message["data"]
        finally:
            pubsub.close()

    def provide(self, node, answer):
        pubsub = self.db.pubsub(ignore_subscribe_messages=True)

        def serve(message):
            request = json.loads(message["data"])
            with self.lock:
                self.received.setdefault(node, []).append(request.get("args"))
            if answer != "-":
                self.db.publish(request["callID"], answer)

        pubsub.subscribe(**{node: serve})
        worker = pubsub.run_in_thread(sleep_time=0.01, daemon=True)
        self.providers[node] = worker
        # The marker is written and announced on its own channel, which
        # is what the callers' publication watch listens to.
        self.db.set(node + ".published", "")
        self.db.publish(node + ".published", "")
        return "OK"

    def withdraw(self, node):
        self.db.delete(node + ".published")
        worker = self.providers.pop(node, None)
        if worker is not None:
            worker.stop()
        return "OK"

    def args(self, node):
        with self.lock:
            return "ARGS " + compact(self.received.get(node, []))

    def command(self, line):
        words = line.split(" ", 3)
        verb = words[0]
        if verb == "CALL":
            return self.call(words[1], int(words[2]), words[3])
        if verb == "PROVIDE":
            return self.provide(words[1], line.split(" ", 2)[2])
        if verb == "ARGS":
            return self.args(words[1])
        if verb == "WITHDRAW":
            return self.withdraw(words[1])
        return "ERR unknown command " + verb


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=6379)
    options = parser.parse_args()
    peer = Peer(redis.Redis(host=options.host, port=options.port, decode_responses=True))
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print("PORTS", server.getsockname()[1], flush=True)
    while True:
        connection, _ = server.accept()
        with connection, connection.makefile("r", encoding="utf-8", newline="\n") as lines:
            for line in lines:
                try:
                    answer = peer.command(line.rstrip("\n"))
                except Exception as error:  # the test reads the failure as its answer
                    answer = "ERR " + repr(error)
                connection.sendall((answer + "\n").encode("utf-8"))


if __name__ == "__main__":
    sys.exit(main())
