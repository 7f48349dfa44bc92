#!/usr/bin/python3
"""The real app on a headless sway, which offers Wayland's activation protocol (xdg_activation_v1).

Runs inside `LUMAVESPER_DISPLAY=sway scripts/with-session`. Input is real Wayland input: keys
from a virtual keyboard (wtype), so the app holds a serial the compositor issued. Checks that:
- a page opened in the browser hands the browser a fresh activation token, never the one the
  app was started with and no X11 startup id, and that the token is real: a stand-in program
  started with it brings its own window in front of ours (focused in sway's tree);
- a browser started by D-Bus activation gets a real token in its platform data;
- a second launch, started by the app's own launch as a launcher would start it, raises the
  first window in front of another one and exits 0.

Usage: tst_app_sway.py --app BIN/lumavesper --service BIN/lumavesper-devservice --version X.Y.Z
                       --probe BIN/lumavesper-activation-probe
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tst_app_atspi as bus  # noqa: E402  the bus helpers: App, Service, wait_for, walk, focused

ARGS = None
PROBE_APP_ID = 'lumavesper-activation-probe'


def tree_nodes():
    out = subprocess.run(['swaymsg', '-t', 'get_tree'], capture_output=True, text=True, check=True).stdout
    stack, nodes = [json.loads(out)], []
    while stack:
        node = stack.pop()
        nodes.append(node)
        stack.extend(node.get('nodes', []) + node.get('floating_nodes', []))
    return nodes


def focused_window():
    """(pid, app_id) of the window sway has focused, or None."""
    for node in tree_nodes():
        if node.get('focused') and node.get('pid'):
            return node['pid'], node.get('app_id')
    return None


def focus(criteria):
    subprocess.run(['swaymsg', criteria + ' focus'], capture_output=True, check=True)


class Probe:
    """A stand-in program with one window, which comes up focused, as new windows do in sway;
    activates itself with a token when told."""
    def __init__(self):
        env = dict(os.environ)
        env.pop('XDG_ACTIVATION_TOKEN', None)
        self.proc = subprocess.Popen([ARGS.probe], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True)
        line = self.proc.stdout.readline()
        assert line.strip() == 'shown', line
        bus.wait_for('the probe focused', lambda: focused_window() == (self.proc.pid, PROBE_APP_ID))

    def activate(self, token):
        self.proc.stdin.write('activate %s\n' % token)
        self.proc.stdin.flush()

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=bus.PATIENCE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()


class TestActivationOnSway(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.service = bus.Service()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.dir.cleanup()

    def setUp(self):
        self.app = None
        self.probe = None
        self.record = os.path.join(self.dir.name, 'launched.env')
        for leftover in (self.record, self.go, self.status):
            if os.path.exists(leftover):
                os.remove(leftover)

    def tearDown(self):
        if self.probe:
            self.probe.close()
        if self.app and self.app.proc.poll() is None:
            self.app.proc.terminate()
            self.app.proc.wait()

    @property
    def go(self):
        return os.path.join(self.dir.name, 'go')

    @property
    def status(self):
        return os.path.join(self.dir.name, 'second.status')

    def start_with_handler(self, handler_body):
        """Starts the app with a stand-in web browser as the desktop's default, whose program
        runs `handler_body` (sh) after writing down its environment. The app itself was started
        with a spent token and startup id, which it must never hand on."""
        self.app = bus.App(self.service, self.dir.name, (),
                           dict(bus.env_recording_browser(self.dir.name, self.record, handler_body),
                                DESKTOP_STARTUP_ID='spent_TIME1', XDG_ACTIVATION_TOKEN='spent'))
        window = self.app.window()
        bus.wait_for('our window in the tree', lambda: any(n.get('pid') == self.app.proc.pid for n in tree_nodes()))
        return window

    def press_terms_with_a_key(self, window, started):
        """Welcome's "Terms" link (or Home's "Open TradingView" when signed in), focused through
        the bus and chosen with a real Return, until `started()` says the browser started."""
        opener = bus.wait_for('a control that opens a page', lambda: next(
            n for n, r, name, _, _ in bus.walk(window) if name in ('Terms', 'Open TradingView')))
        opener.queryComponent().grabFocus()
        bus.wait_for('the control focused', lambda: (bus.focused(window) or ('', ''))[1] == opener.name)
        # Each wtype run is a new virtual keyboard: a key may reach sway before the app has
        # taken the new keyboard, and is lost. Pressed again until the browser starts.
        delay = 200
        deadline = time.monotonic() + bus.PATIENCE
        while not started():
            self.assertLess(time.monotonic(), deadline, 'the browser never started')
            subprocess.run(['wtype', '-s', str(delay), '-k', 'Return'], check=True, capture_output=True)
            for _ in range(50):
                # The D-Bus stand-in's calls come through GLib's main loop.
                while bus.GLib.MainContext.default().iteration(False):
                    pass
                if started():
                    break
                time.sleep(0.1)
            delay = min(delay * 2, 2000)

    def open_terms_with_a_key(self, window):
        """As above, for the stand-in that writes down its environment; returns it."""
        self.press_terms_with_a_key(window, lambda: os.path.exists(self.record))
        return bus.recorded_env(self.record)

    def assert_token_brings_the_probe_forward(self, token):
        """A browser's window that comes up behind ours, then asks to come forward with `token`,
        is focused."""
        self.probe = Probe()
        focus('[pid=%d]' % self.app.proc.pid)
        bus.wait_for('our window focused', lambda: (focused_window() or (0,))[0] == self.app.proc.pid)
        self.probe.activate(token)
        bus.wait_for('the probe brought forward by its token',
                     lambda: focused_window() == (self.probe.proc.pid, PROBE_APP_ID))

    def test_pages_opened_in_the_browser_get_a_real_token(self):
        window = self.start_with_handler('')
        launched = self.open_terms_with_a_key(window)
        token = launched.get('XDG_ACTIVATION_TOKEN', '')
        self.assertTrue(token)
        self.assertNotEqual(token, 'spent')
        self.assertNotIn('DESKTOP_STARTUP_ID', launched)

        self.assert_token_brings_the_probe_forward(token)

        # A token serves one launch: the next page asks afresh.
        os.remove(self.record)
        focus('[pid=%d]' % self.app.proc.pid)
        bus.wait_for('our window focused again', lambda: (focused_window() or (0,))[0] == self.app.proc.pid)
        again = self.open_terms_with_a_key(window)
        self.assertTrue(again.get('XDG_ACTIVATION_TOKEN'))
        self.assertNotEqual(again.get('XDG_ACTIVATION_TOKEN'), token)

    def test_a_dbus_activated_browser_gets_a_real_token(self):
        # GIO hands a D-Bus activated program the token in the platform data of its call.
        browser = bus.DBusBrowser()
        self.addCleanup(browser.close)
        folders = os.path.join(self.dir.name, 'dbus-browser')
        self.app = bus.App(self.service, self.dir.name, (),
                           dict(bus.default_browser(folders, bus.DBusBrowser.NAME + '.desktop', browser.entry()),
                                XDG_ACTIVATION_TOKEN='spent'))
        window = self.app.window()
        bus.wait_for('our window in the tree', lambda: any(n.get('pid') == self.app.proc.pid for n in tree_nodes()))
        self.press_terms_with_a_key(window, lambda: browser.platform_data())
        data, = browser.platform_data()
        token = data.get('desktop-startup-id', '')
        self.assertTrue(token, data)
        self.assertNotEqual(token, 'spent')

        self.assert_token_brings_the_probe_forward(token)

    def test_second_launch_raises_the_first_window(self):
        # The launcher is the app's own launch: the program it starts waits for the word, then
        # starts the app again with the token it was given.
        window = self.start_with_handler('while [ ! -e "%s" ]; do sleep 0.1; done\n"%s"\necho $? > "%s"'
                                         % (self.go, ARGS.app, self.status))
        first = self.app.proc.pid
        launched = self.open_terms_with_a_key(window)
        self.assertTrue(launched.get('XDG_ACTIVATION_TOKEN'))
        # Another window in front of ours meanwhile.
        self.probe = Probe()
        with open(self.go, 'w'):
            pass
        def status():
            if os.path.exists(self.status):
                with open(self.status) as f:
                    return f.read().strip()
        self.assertEqual(bus.wait_for('the second launch done', status), '0')
        bus.wait_for('the first window raised', lambda: (focused_window() or (0,))[0] == first)


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--app', required=True)
    parser.add_argument('--service', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--probe', required=True)
    ARGS, rest = parser.parse_known_args()
    bus.ARGS = ARGS
    unittest.main(argv=[sys.argv[0], '-v', *rest])
