"""A peer that writes what no device should send into a device's data
distribution inbox "<component>:_dataDistribution_:trigger", the way every
framework writer does: SET the key, then PUBLISH the value in an envelope on
the key's channel.

    hostile_peer.py <host> <port> <component>
"""

import json
import sys

import redis


def main(host, port, component):
    server = redis.Redis(host=host, port=port)
    key = component + ":_dataDistribution_:trigger"
    documents = [
        [1, 2, 3],
        "init",
        {"topic": "injectProxy", "payload": {"name": "evil@127.0.0.9"}},
        {"topic": "injectProxy", "payload": "a@b@127.0.0.9"},
        {"topic": "valueUpdate", "payload": {"ifName": "values", "nodeName": "counter", "value": "not json {"}},
        {"topic": "functionCallTrigger", "payload": {"ifName": "values", "nodeName": "whoami", "value": "[]"}},
    ]
    for document in documents:
        text = json.dumps(document)
        server.set(key, text)
        server.publish(key, json.dumps({"origin": "hostile", "payload": document}))
    print("sent", len(documents), flush=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
