#!/usr/bin/python3
# A screen reader's ears: registers with the accessibility registry for every object, window and
# focus event, as screen readers do, and takes each one (counting them). Prints "pronto" once
# registered and the count when it ends (SIGTERM or SIGINT).
import signal
import sys

import pyatspi

eventos = 0


def ouvir(evento):
    global eventos
    eventos += 1
    # A reader asks at least who sent it.
    try:
        evento.source.name
    except Exception:
        pass


def terminar(*_):
    pyatspi.Registry.stop()


signal.signal(signal.SIGTERM, terminar)
signal.signal(signal.SIGINT, terminar)
pyatspi.Registry.registerEventListener(ouvir, "object:", "window:", "focus:")
print("pronto", flush=True)
pyatspi.Registry.start()
print("eventos", eventos, flush=True)
sys.exit(0)
