#!/usr/bin/python3
# FTP stand-in for the tests: a real FTP server on 127.0.0.1 (free port,
# passive data connections) serving a folder, one account, every command
# recorded. A JSON file, read again at each command, scripts it:
#   refuse_login: true       every login is refused (530)
#   refuse_cwd: ["/a", "*"]  CWD to those folders (or every CWD) gets 550
#   drop_list: true          LIST opens its data connection and drops it
#   listings: {"/web": ["drwxr-xr-x 1 o g 0 Dec 14 07:00 x", ...]}
#                            LIST of that folder sends these lines instead
# Usage: ftp_standin.py ROOT USER PASSWORD LOGFILE CONFIG
# Prints the port on its first line of output.
import json
import os
import sys

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password, logfile, config = sys.argv[1:6]


def settings():
    try:
        with open(config, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Authorizer(DummyAuthorizer):
    def validate_authentication(self, username, pwd, handler):
        if settings().get("refuse_login"):
            raise AuthenticationFailed("Login refused.")
        super().validate_authentication(username, pwd, handler)


class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(logfile, "a", encoding="utf-8") as f:
            f.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)

    def ftp_CWD(self, path):
        refused = settings().get("refuse_cwd", [])
        if "*" in refused or self.fs.fs2ftp(path) in refused:
            self.respond("550 Not allowed.")
            return None
        return super().ftp_CWD(path)

    def ftp_LIST(self, path):
        s = settings()
        if s.get("drop_list"):
            if self.data_channel is not None:
                self.respond("125 Data connection already open. Transfer starting.")
                self.data_channel.close()
            self.respond("426 Connection closed; transfer aborted.")
            return None
        lines = s.get("listings", {}).get(self.fs.fs2ftp(path))
        if lines is not None:
            data = "".join(line + "\r\n" for line in lines).encode("utf-8")
            self.push_dtp_data(data, cmd="LIST")
            return path
        return super().ftp_LIST(path)


authorizer = Authorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.banner = "stand-in ready"
Handler.auth_failed_timeout = 0.1
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
sys.stdout.close()
server.serve_forever()
