#!/usr/bin/python3
"""An independent peer of the framework's wire format, written from the
format's description alone: value keys written with SET XX and announced by
an enveloped PUBLISH, function calls as {"callID", "args"} requests answered
on the call identifier's channel, providers announced by "<node>.published".

Each subcommand prints one line per event on stdout, flushed at once, so the
C++ test can follow it:

  write NODE VALUE          SET NODE VALUE XX, then PUBLISH the envelope
                            -> WRITTEN <receivers> | REFUSED
  call NODE ARGS TIMEOUT_MS -> RESULT <text> | NOT PROVIDED | TIMEOUT
  provide NODE              a function provider that adds "a" and "b" of its
                            arguments -> READY, then SERVED <callID> per call;
                            ends (unpublishing) on SIGTERM
  watch NODE COUNT          -> READY, then per message ENVELOPE <origin>
                            <payload> | MALFORMED <text>, until COUNT
"""

import argparse
import json
import signal
import sys
import threading
import uuid

import redis

ORIGIN = "python-wire-peer"


def say(*words):
    print(*words, flush=True)


def compact(value):
    return json.dumps(value, separators=(",", ":"), sort_keys=True)


def write(db, node, value):
    json.loads(value)  # a value node holds JSON text
    if not db.set(node, value, xx=True):
        say("REFUSED")
        return 1
    receivers = db.publish(node, compact({"payload": json.loads(value), "origin": ORIGIN}))
    say("WRITTEN", receivers)
    return 0


def call(db, node, args, timeout_ms):
    call_id = node + "_" + str(uuid.uuid4())
    pubsub = db.pubsub(ignore_subscribe_messages=True)
    pubsub.subscribe(call_id)
    # The subscription must stand before the request goes out.
    pubsub.get_message(timeout=1.0)
    receivers = db.publish(node, compact({"callID": call_id, "args": json.loads(args)}))
    if receivers == 0:
        say("NOT PROVIDED")
        return 1
    message = pubsub.get_message(timeout=timeout_ms / 1000.0)
    while message is not None and message["type"] != "message":
        message = pubsub.get_message(timeout=timeout_ms / 1000.0)
    if message is None:
        say("TIMEOUT")
        return 1
    say("RESULT", message["data"])
    return 0


def provide(db, node):
    metadata = {
        "functionNodeType": {
            "argumentType": {
                "type": "object",
                "properties": {"a": {"type": "number"}, "b": {"type": "number"}},
                "required": ["a", "b"],
            },
            "resultType": {"type": "number"},
        }
    }
    db.set(node + ".meta", compact(metadata))
    db.publish(node + ".meta", compact(metadata))
    pubsub = db.pubsub(ignore_subscribe_messages=True)

    def serve(message):
        request = json.loads(message["data"])
        args = request.get("args") or {}
        db.publish(request["callID"], compact(args["a"] + args["b"]))
        say("SERVED", request["callID"])

    pubsub.subscribe(**{node: serve})
    worker = pubsub.run_in_thread(sleep_time=0.01, daemon=True)
    db.set(node + ".published", "")
    db.publish(node + ".published", "")
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    say("READY")
    while not stop.wait(0.1):
        pass
    db.delete(node + ".published")
    worker.stop()
    return 0


def watch(db, node, count):
    pubsub = db.pubsub(ignore_subscribe_messages=True)
    pubsub.subscribe(node)
    pubsub.get_message(timeout=1.0)
    say("READY")
    seen = 0
    while seen < count:
        message = pubsub.get_message(timeout=10.0)
        if message is None or message["type"] != "message":
            continue
        seen += 1
        text = message["data"]
        try:
            envelope = json.loads(text)
            if not isinstance(envelope, dict) or set(envelope) != {"origin", "payload"} \
                    or not isinstance(envelope["origin"], str):
                raise ValueError("not an envelope")
            say("ENVELOPE", envelope["origin"], compact(envelope["payload"]))
        except ValueError:
            say("MALFORMED", text)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=6379)
    parser.add_argument("command")
    parser.add_argument("arguments", nargs="*")
    options = parser.parse_args()
    db = redis.Redis(host=options.host, port=options.port, decode_responses=True)
    a = options.arguments
    if options.command == "write":
        return write(db, a[0], a[1])
    if options.command == "call":
        return call(db, a[0], a[1], int(a[2]))
    if options.command == "provide":
        return provide(db, a[0])
    if options.command == "watch":
        return watch(db, a[0], int(a[1]))
    parser.error("unknown command " + options.command)
    return 2


if __name__ == "__main__":
    sys.exit(main())
