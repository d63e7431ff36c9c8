#!/usr/bin/python3
"""An SMTP server on 127.0.0.1 (python3-aiosmtpd), for the sharing tests.

Prints the port it listens on. Every message it accepts is kept in the --out folder: message-N.eml (the bytes as
received), message-N.json (the envelope, whether the session was encrypted and who logged in, and the message as
Python's e-mail parser reads it: decoded Subject, From, To, plain-text body and attachments) and
message-N.attachment-K (each attachment's decoded bytes).
--cert/--key offer STARTTLS and require it; --login USER:PASSWORD accepts that account (over TLS only, as a real
server does) and --auth-required refuses mail without it. It stops by itself after --lifetime seconds.
"""
import argparse
import asyncio
import email
import email.policy
import json
import logging
import os
import socket
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, "message-%d" % self.count)
        raw = envelope.original_content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.default)
        body = None
        attachments = []
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_content_disposition() == "attachment":
                data = part.get_content()
                with open("%s.attachment-%d" % (base, len(attachments) + 1), "wb") as f:
                    f.write(data)
                attachments.append({"filename": part.get_filename(), "content_type": part.get_content_type(),
                                    "transfer_encoding": part["Content-Transfer-Encoding"]})
            elif body is None and part.get_content_type() == "text/plain":
                body = part.get_content().replace("\r\n", "\n")
                if not message.is_multipart() and body.endswith("\n"):
                    body = body[:-1]  # the line break that ends every message's last line, not part of the text
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None,
            "login": session.auth_data.login.decode() if session.authenticated else None,
            "content_type": message.get_content_type(),
            "from": str(message["From"]),
            "to": str(message["To"]),
            "subject": str(message["Subject"]),
            "body": body,
            "attachments": attachments,
        }
        with open(base + ".json.tmp", "w") as f:
            json.dump(summary, f)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--login")
    parser.add_argument("--auth-required", action="store_true")
    parser.add_argument("--lifetime", type=float, default=120)
    args = parser.parse_args()
    # aiosmtpd logs its own deprecation notes, and every handshake a client refuses as a traceback: the tests look at
    # what the client says.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    account = args.login.encode().split(b":", 1) if args.login else None

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (account is not None and isinstance(auth_data, LoginPassword)
              and [auth_data.login, auth_data.password] == account)
        # handled=False: aiosmtpd answers a failure with 535 itself (otherwise the client waits for a reply).
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    recorder = Recorder(args.out)

    def session_factory():
        return SMTP(recorder, hostname="corvalith-test", tls_context=context, require_starttls=context is not None,
                    authenticator=authenticator, auth_required=args.auth_required, auth_require_tls=True,
                    loop=loop)

    loop.run_until_complete(loop.create_server(session_factory, sock=listener))
    print(listener.getsockname()[1], flush=True)
    loop.call_later(args.lifetime, loop.stop)
    loop.run_forever()


if __name__ == "__main__":
    main()
