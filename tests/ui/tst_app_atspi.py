#!/usr/bin/python3
"""The real app read and driven over the real accessibility bus, as a screen reader does.

Runs inside scripts/with-session (private session bus, keyring, Xvfb): starts the local
service and the app, then walks one table of screens. For each screen it compares what is on
the bus (role, name, states) with what the screen shows, presses controls through the bus's
press action and follows a whole task (sign in with the e-mailed code, open a Workshop skin,
report it, close it, open Settings). Then the desktop behaviour: a second launch hands over to
the first and exits 0, the window comes back at the size it was left at, and an unknown
option exits 2.

Usage: tst_app_atspi.py --app BIN/lumavesper --service BIN/lumavesper-devservice --version X.Y.Z
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

import pyatspi
from gi.repository import Atspi, Gio, GLib

ARGS = None
# The built-in catalog's first section and skin, as the Skins tab lists them.
SKINS_FIRST_NAME = 'Night Sky'
SKINS_FIRST_RARITY = 'starter'
SKINS_FIRST_SECTION = ('heading', 'STARTER')
SKINS_FIRST_COUNT = ('label', '3/3')
SKINS_FIRST_TILE = ('push button', 'Night Sky, Starter')
# Generous: the machine is shared; nothing here measures time.
PATIENCE = int(os.environ.get('LUMAVESPER_TEST_PATIENCE', '60'))


def wait_for(what, probe):
    deadline = time.monotonic() + PATIENCE
    while True:
        try:
            value = probe()
        except Exception:  # the tree changes under the walk
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError('gave up waiting for ' + what)
        # Events from the bus arrive through GLib's main loop.
        while GLib.MainContext.default().iteration(False):
            pass
        time.sleep(0.1)


def states(node):
    return set(node.getState().getStates())


def walk(node):
    """The showing part of the tree in reading order: (node, role, name, description, states)."""
    out = []
    for child in node:
        if child is None:
            continue
        st = states(child)
        if pyatspi.STATE_SHOWING not in st:
            continue
        out.append((child, child.getRoleName(), child.name, child.description, st))
        out.extend(walk(child))
    return out


def focused(window):
    """(role, name) of the focused control, or None. The focus scopes holding it (a tab list, a
    dialog) are focused too: the control is the last of them in reading order."""
    found = None
    for _, role, name, _, st in walk(window):
        if pyatspi.STATE_FOCUSED in st:
            found = (role, name)
    return found


def behind(window):
    """What the bus offers outside the dialogs in front: every node, showing or not, under the
    window's children other than dialogs, as (role, name)."""
    def every(node):
        out = []
        for child in node:
            if child is None:
                continue
            out.append((child.getRoleName(), child.name))
            out.extend(every(child))
        return out
    out = []
    for child in window:
        if child is None or child.getRoleName() == 'dialog':
            continue
        if child.name or child.childCount:
            out.append((child.getRoleName(), child.name))
        out.extend(every(child))
    return out


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = names.index('Press') if 'Press' in names else names.index('press')
    action.doAction(index)


class Announcements:
    """What a screen reader hears of, unasked: objects that show up with the alert role (Orca
    speaks an alert as it becomes showing)."""
    def __init__(self):
        self.heard = []
        pyatspi.Registry.registerEventListener(self.on_event, 'object:state-changed:showing')

    def on_event(self, event):
        try:
            if event.detail1 == 1 and event.source.getRoleName() == 'alert':
                self.heard.append(event.source.name)
        except Exception:
            pass

    def close(self):
        pyatspi.Registry.deregisterEventListener(self.on_event, 'object:state-changed:showing')


class Service:
    def __init__(self):
        self.proc = subprocess.Popen([ARGS.service, '--port', '0', '--test-routes'],
                                     stdout=subprocess.PIPE, text=True)
        # Codes are read from the test route; the console's lines are not needed.
        line = self.proc.stdout.readline()
        assert line.startswith('listening on '), line
        self.origin = line.split()[-1]

    def code(self, email):
        with urllib.request.urlopen(self.origin + '/__test/code?email=' + email) as r:
            return json.load(r)['code']

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.proc.stdout.close()


class App:
    def __init__(self, service, home, extra=(), env_changes=None):
        env = dict(os.environ)
        env.update({
            'LUMAVESPER_SERVICE_ORIGIN': service.origin,
            'LUMAVESPER_BROWSER': os.path.join(home, 'browser'),
            'LUMAVESPER_REDUCE_MOTION': '1',
            # Qt registers on the bus without a screen reader asking first.
            'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1',
        })
        for name, value in (env_changes or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        self.proc = subprocess.Popen([ARGS.app, *extra], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def node(self):
        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.get_process_id() == self.proc.pid:
                    # Asked afresh every time, as the tree changes: no client-side cache.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return app
        return wait_for('the app on the bus', find)

    def window(self):
        return wait_for('the window', lambda: next(c for c in self.node() if c is not None))

    def xid(self):
        """The app's shown X window."""
        def find():
            run = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(self.proc.pid)],
                                 capture_output=True, text=True)
            return run.stdout.split()[0] if run.returncode == 0 and run.stdout.split() else None
        return wait_for('the X window', find)

    def keyboard(self, *xdotool):
        """Keys typed into the window, as from the keyboard (no window manager gives it focus)."""
        subprocess.run(['xdotool', 'windowfocus', '--sync', self.xid()], check=True, capture_output=True)
        subprocess.run(['xdotool', *xdotool], check=True, capture_output=True)

    def quit(self):
        # Ctrl+Q, as a user would: the app saves what it remembers on the way out.
        if self.proc.poll() is None:
            try:
                self.keyboard('key', 'ctrl+q')
            except subprocess.CalledProcessError:
                pass
        try:
            self.proc.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


STARTUP_ID = r'lumavesper-(\d+)-\S+-\S+-\d+_TIME(\d+)'


def default_browser(folder, entry_id, entry):
    """Makes the desktop entry `entry_id` (its text) the default web browser of XDG folders under
    `folder`; returns the environment that points there."""
    data = os.path.join(folder, 'data')
    config = os.path.join(folder, 'config')
    os.makedirs(os.path.join(data, 'applications'), exist_ok=True)
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(data, 'applications', entry_id), 'w') as f:
        f.write(entry)
    with open(os.path.join(config, 'mimeapps.list'), 'w') as f:
        f.write('[Default Applications]\nx-scheme-handler/https=%s\nx-scheme-handler/http=%s\n'
                % (entry_id, entry_id))
    return {'LUMAVESPER_BROWSER': None, 'XDG_DATA_HOME': data, 'XDG_CONFIG_HOME': config}


def env_recording_browser(folder, record, then='', startup_notify=True):
    """Makes a stand-in web browser the default of XDG folders under `folder`: its program writes
    the environment it was started with to `record` (whole once it is there), then runs `then`
    (sh). Returns the environment that points there."""
    os.makedirs(folder, exist_ok=True)
    program = os.path.join(folder, 'record-env')
    with open(program, 'w') as f:
        f.write('#!/bin/sh\nenv > "%s.part" && mv "%s.part" "%s"\n%s\n' % (record, record, record, then))
    os.chmod(program, 0o755)
    return default_browser(folder, 'lv-test-browser.desktop',
                           '[Desktop Entry]\nType=Application\nName=Test Browser\nExec=%s %%u\n'
                           'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n%s'
                           % (program, 'StartupNotify=true\n' if startup_notify else ''))


def recorded_env(record):
    """The environment an env_recording_browser wrote down, or None before it has."""
    if not os.path.exists(record):
        return None
    with open(record) as f:
        return dict(line.split('=', 1) for line in f.read().splitlines() if '=' in line)


class DBusBrowser:
    """A stand-in browser started by D-Bus activation (DBusActivatable=true): it serves the
    desktop's org.freedesktop.Application under its entry's id on the session bus and writes
    down each call with its platform data. Calls arrive through GLib's main loop (wait_for)."""
    NAME = 'org.lumavesper.TestBrowser'
    PATH = '/org/lumavesper/TestBrowser'
    INTERFACE = """<node><interface name="org.freedesktop.Application">
      <method name="Activate"><arg type="a{sv}" direction="in"/></method>
      <method name="Open"><arg type="as" direction="in"/><arg type="a{sv}" direction="in"/></method>
      <method name="ActivateAction"><arg type="s" direction="in"/><arg type="av" direction="in"/>
        <arg type="a{sv}" direction="in"/></method>
    </interface></node>"""

    def __init__(self):
        self.calls = []
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        interface = Gio.DBusNodeInfo.new_for_xml(self.INTERFACE).interfaces[0]
        self.registration = self.bus.register_object(self.PATH, interface, self.on_call, None, None)
        reply = self.bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                   'RequestName', GLib.Variant('(su)', (self.NAME, 4)), GLib.VariantType('(u)'),
                                   Gio.DBusCallFlags.NONE, -1, None)
        assert reply.unpack()[0] == 1, reply  # the primary owner

    def entry(self):
        return ('[Desktop Entry]\nType=Application\nName=Test Browser\nExec=/bin/true %U\n'
                'DBusActivatable=true\nStartupNotify=true\n'
                'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n')

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        self.calls.append((method, parameters.unpack()))
        invocation.return_value(None)

    def platform_data(self):
        """The platform data of the first Open or Activate in a 1-tuple, or None before one."""
        for method, arguments in self.calls:
            if method in ('Open', 'Activate'):
                return (arguments[-1],)
        return None

    def close(self):
        self.bus.unregister_object(self.registration)
        self.bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'ReleaseName',
                           GLib.Variant('(s)', (self.NAME,)), None, Gio.DBusCallFlags.NONE, -1, None)


class TestAppOnTheBus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        browser = os.path.join(cls.dir.name, 'browser')
        with open(browser, 'w') as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" >> "$0.log"\n')
        os.chmod(browser, 0o755)
        cls.service = Service()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.dir.cleanup()

    def setUp(self):
        self.app = None

    def tearDown(self):
        if self.app and self.app.proc.poll() is None:
            self.app.quit()

    def start(self, *extra, env_changes=None):
        self.app = App(self.service, self.dir.name, extra, env_changes)
        return self.app.window()

    def sign_in(self, window, email, screens=None):
        """Signs in from the welcome screen as a screen-reader user does; checks the sheet's two
        steps against `screens` when given."""
        press(self.find(window, 'push button', 'Get started'))
        if screens:
            self.check_screen(window, screens['sign in'])
        # The address goes in through the editable-text interface where Qt offers one; Qt 6.4's
        # text fields have none, so, as a screen-reader user does, by typing into the focused field.
        field = self.find(window, 'text', 'Email')
        if 'EditableText' in field.get_interfaces():
            field.queryEditableText().setTextContents(email)
        else:
            field.queryComponent().grabFocus()
            wait_for('the field focused', lambda: pyatspi.STATE_FOCUSED in states(field))
            self.app.keyboard('type', '--delay', '20', email)
        send = self.find(window, 'push button', 'Email me a code')
        wait_for('the button usable', lambda: 'Unavailable' not in send.description)
        press(send)
        code = self.find(window, 'text', 'Code')
        wait_for('the code field focused', lambda: pyatspi.STATE_FOCUSED in states(code))
        if screens:
            self.check_screen(window, screens['code'])
            # The resend countdown is disabled while it counts.
            resend = self.find(window, 'push button', 'Resend in ', exact=False)
            self.assertIn('Unavailable', resend.description)
        self.app.keyboard('type', '--delay', '20', self.service.code(email))

    # --- helpers over the tree -------------------------------------------------------------

    def shown(self, window):
        return walk(window)

    def find(self, window, role, name, exact=True):
        def probe():
            for node, r, n, _, st in walk(window):
                if r == role and (n == name if exact else name in n):
                    return node
        return wait_for('%s %r' % (role, name), probe)

    def check_screen(self, window, screen):
        """One row of the table: every text and control the screen shows is on the bus with its
        role, in reading order, and has the states the row names."""
        def seen():
            items = [(r, n) for _, r, n, _, _ in walk(window)]
            at = 0
            for role, name in screen['expose']:
                try:
                    at = items.index((role, name), at) + 1
                except ValueError:
                    return None
            return items
        try:
            items = wait_for(screen['name'] + ': ' + repr(screen['expose']), seen)
        except AssertionError as failure:
            raise AssertionError('%s\non the bus: %r' % (failure, [(r, n) for _, r, n, _, _ in walk(window)]))
        for role, name in screen.get('absent', []):
            self.assertNotIn((role, name), items, screen['name'])
        if screen.get('modal'):
            # Nothing of the screen behind the dialog is left on the bus, showing or not.
            self.assertEqual(wait_for('the screen behind hidden', lambda: behind(window) or ['nothing']),
                             ['nothing'], screen['name'])
        for (role, name), want in screen.get('states', {}).items():
            node = self.find(window, role, name)
            st = states(node)
            for state in want:
                negate = state.startswith('!')
                value = getattr(pyatspi, 'STATE_' + state.lstrip('!').upper())
                self.assertEqual(value not in st, negate, '%s %s %r: %s' % (screen['name'], role, name, state))
        for (role, name), description in screen.get('descriptions', {}).items():
            node = self.find(window, role, name)
            self.assertIn(description, node.description, '%s %s %r' % (screen['name'], role, name))

    # --- the table ---------------------------------------------------------------------------

    def test_screens_and_a_whole_task(self):
        email = 'reader@example.com'
        window = self.start()
        screens = {
            'welcome': {
                'name': 'welcome',
                'expose': [('heading', 'Skin your charts.'), ('push button', 'Get started'),
                           ('label', 'By continuing you agree to the '), ('link', 'Terms'), ('label', ' and '),
                           ('link', 'Privacy Policy')],
            },
            'sign in': {
                'name': 'sign-in sheet',
                'expose': [('dialog', 'Sign in'), ('push button', 'Cancel'), ('heading', 'Sign in'),
                           ('text', 'Email'), ('push button', 'Email me a code'), ('link', 'Terms')],
                # Qt 6.4 has no disabled state for Qt Quick items: the description says it.
                'descriptions': {('push button', 'Email me a code'): 'Unavailable'},
                'absent': [('push button', 'Get started')],
                'modal': True,
            },
            'code': {
                'name': 'code step',
                'expose': [('dialog', 'Sign in'), ('push button', 'Cancel'), ('heading', 'Check your email'),
                           ('label', 'We sent a code to %s. It can take a minute, and sometimes lands in '
                                     'Promotions or Spam.' % email),
                           ('text', 'Code'), ('push button', 'Sign in'), ('push button', 'Use a different email')],
                'states': {('text', 'Code'): ['focused']},
                'descriptions': {('push button', 'Sign in'): 'Unavailable'},
                'modal': True,
            },
            'home': {
                'name': 'Home',
                'expose': [('page tab', 'Home'), ('page tab', 'Skins'), ('page tab', 'Workshop'),
                           ('push button', 'Account and settings'), ('push button', 'Open TradingView'),
                           ('label', '0/2'), ('progress bar', 'Setup progress')],
                'states': {('page tab', 'Home'): ['selected'], ('page tab', 'Skins'): ['!selected']},
            },
            'skins': {
                'name': 'Skins',
                'expose': [('page tab', 'Skins'), ('heading', 'Skins'),
                           ('label', 'Every skin is yours. Click one to preview it live.'),
                           ('heading', 'Your own videos & photos'),
                           ('label', 'Put any clip, GIF or picture behind your candles.'),
                           ('push button', 'Open My media'), ('push button', 'How it works'),
                           SKINS_FIRST_SECTION, SKINS_FIRST_COUNT, SKINS_FIRST_TILE],
                'states': {('page tab', 'Skins'): ['selected', 'focused'], ('page tab', 'Home'): ['!selected']},
            },
            'skins sheet': {
                'name': 'skin sheet',
                'expose': [('dialog', SKINS_FIRST_NAME), ('push button', 'Close'), ('animation', 'Live preview'),
                           ('heading', SKINS_FIRST_NAME),
                           ('label', SKINS_FIRST_RARITY), ('push button', 'Use on my chart')],
                'states': {('push button', 'Use on my chart'): ['focused']},
                'absent': [('page tab', 'Skins'), SKINS_FIRST_TILE],
                'modal': True,
            },
            'workshop': {
                'name': 'Workshop',
                # Qt 6.4 reports every button as a push button, whatever role it was given: the
                # segments are push buttons in a page tab list, "selected" when chosen.
                'expose': [('heading', 'Workshop'),
                           ('label', 'Loops made and uploaded by users, reviewed by us before they go live. '
                                     'Lumavesper doesn’t own them.'),
                           ('page tab list', 'Sort'), ('push button', 'Most liked'), ('push button', 'Newest'),
                           ('push button', 'Refresh'), ('push button', 'Neon Tide by marlowe, 412 likes')],
                'states': {('page tab', 'Workshop'): ['selected'], ('page tab', 'Home'): ['!selected'],
                           ('push button', 'Most liked'): ['selected'], ('push button', 'Newest'): ['!selected']},
            },
            'skin sheet': {
                'name': 'Workshop sheet',
                'expose': [('dialog', 'Neon Tide'), ('push button', 'Close'), ('heading', 'Neon Tide'),
                           ('push button', 'Like'), ('push button', 'Use on my chart'),
                           ('push button', 'Report')],
                'states': {('push button', 'Use on my chart'): ['focused']},
                'absent': [('page tab', 'Workshop'), ('push button', 'Refresh'),
                           ('push button', 'Neon Tide by marlowe, 412 likes')],
                'modal': True,
            },
            'settings': {
                'name': 'Settings sheet',
                'expose': [('dialog', 'Settings'), ('heading', 'Settings'), ('push button', 'Done'),
                           ('heading', 'Account'), ('label', 'Email'), ('label', email),
                           ('heading', 'Browsers'), ('push button', 'Repair'),
                           ('label', 'The extension hasn’t run yet.'),
                           ('heading', 'Help'), ('push button', 'Guides'), ('push button', 'Keyboard shortcuts'),
                           ('push button', 'Sign out'), ('push button', 'Delete account'),
                           ('label', 'Lumavesper %s. Not affiliated with TradingView. Nothing here is financial '
                                     'advice.' % ARGS.version)],
                'absent': [('page tab', 'Home'), ('push button', 'Open TradingView')],
                'modal': True,
            },
        }

        self.check_screen(window, screens['welcome'])
        self.sign_in(window, email, screens)

        self.check_screen(window, screens['home'])
        # The value where Qt offers the value interface, else in words (Qt 6.4 offers none).
        bar = self.find(window, 'progress bar', 'Setup progress')
        if 'Value' in bar.get_interfaces():
            value = bar.queryValue()
            self.assertEqual((value.minimumValue, value.currentValue, value.maximumValue), (0, 0, 2))
        else:
            self.assertEqual(bar.description, '0 of 2 steps done')
        step = self.find(window, 'push button', 'Allow it on TradingView')
        self.assertIn('Collapsed', step.description)
        press(step)
        wait_for('the step expanded', lambda: 'Expanded' in step.description)
        self.find(window, 'label', 'This ticks itself once Lumavesper runs in', exact=False)

        # A tab pressed through the bus keeps the focus, as from the keyboard: never nothing.
        press(self.find(window, 'page tab', 'Skins'))
        wait_for('the focus on the Skins tab', lambda: focused(window) == ('page tab', 'Skins'))
        self.check_screen(window, screens['skins'])
        # A tile opens its sheet on its main action; what it says is announced; Close gives the
        # focus back to the tile.
        tile = self.find(window, *SKINS_FIRST_TILE)
        tile.queryComponent().grabFocus()
        wait_for('the tile focused', lambda: focused(window) == SKINS_FIRST_TILE)
        press(tile)
        self.check_screen(window, screens['skins sheet'])
        heard = Announcements()
        self.addCleanup(heard.close)
        press(self.find(window, 'push button', 'Use on my chart'))
        wait_for('the pick announced', lambda: any(h.startswith('Sent to ') for h in heard.heard))
        press(self.find(window, 'push button', 'Close'))
        wait_for('the sheet gone', lambda: not any(r == 'dialog' for _, r, _, _, _ in walk(window)))
        wait_for('the focus back on the tile', lambda: focused(window) == SKINS_FIRST_TILE)

        press(self.find(window, 'page tab', 'Workshop'))
        wait_for('the focus on the Workshop tab', lambda: focused(window) == ('page tab', 'Workshop'))
        self.check_screen(window, screens['workshop'])
        # The sort segment pressed through the bus becomes the selected one.
        newest = self.find(window, 'push button', 'Newest')
        press(newest)
        wait_for('Newest selected', lambda: pyatspi.STATE_SELECTED in states(newest))
        press(self.find(window, 'push button', 'Most liked'))

        # A tile opens its sheet, on its main action; closed through the bus, the focus goes back
        # to where it was.
        before = wait_for('a control focused', lambda: focused(window))
        press(self.find(window, 'push button', 'Neon Tide by marlowe, 412 likes'))
        self.check_screen(window, screens['skin sheet'])
        press(self.find(window, 'push button', 'Report'))
        heard.heard.clear()
        press(self.find(window, 'menu item', 'Spam', exact=False))
        wait_for('the report announced', lambda: 'Reported. Thanks, we’ll look.' in heard.heard)
        press(self.find(window, 'push button', 'Use on my chart'))
        wait_for('the pick announced', lambda: any(h.startswith('Sent to ') for h in heard.heard))
        # The confirmation is an alert, which screen readers say as it shows; the focus stays
        # where it was (the keyboard test follows the focus when it was on Report).
        self.find(window, 'alert', 'Reported. Thanks, we’ll look.')
        self.assertNotIn(('push button', 'Report'), [(r, n) for _, r, n, _, _ in walk(window)])
        wait_for('a control focused', lambda: any(pyatspi.STATE_FOCUSED in st for *_, st in walk(window)))
        press(self.find(window, 'push button', 'Close'))
        wait_for('the sheet gone', lambda: not any(r == 'dialog' for _, r, _, _, _ in walk(window)))
        wait_for('the focus back on %r' % (before,), lambda: focused(window) == before)

        press(self.find(window, 'page tab', 'Home'))
        # Tall enough for the whole Settings sheet: only what is on screen counts as showing.
        subprocess.run(['xdotool', 'windowsize', self.app.xid(), '900', '1180'], check=True, capture_output=True)
        frame = lambda: self.app.window().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        wait_for('the taller window', lambda: frame().height == 1180)
        press(self.find(window, 'push button', 'Account and settings'))
        self.check_screen(window, screens['settings'])
        # An alert over the sheet leaves the sheet's content off the bus until it closes.
        press(self.find(window, 'push button', 'Sign out'))
        self.find(window, 'push button', 'Cancel')
        wait_for('the sheet behind the alert hidden', lambda: ('push button', 'Delete account') not in
                 [(r, n) for _, r, n, _, _ in walk(window)])
        press(self.find(window, 'push button', 'Cancel'))
        self.find(window, 'push button', 'Delete account')
        press(self.find(window, 'push button', 'Done'))
        wait_for('Settings closed', lambda: not any(r == 'dialog' for _, r, _, _, _ in walk(window)))

    # --- the desktop app ---------------------------------------------------------------------

    def test_second_launch_hands_over_and_exits(self):
        window = self.start()
        first = self.app
        second = subprocess.run([ARGS.app], env=dict(os.environ, LUMAVESPER_SERVICE_ORIGIN=self.service.origin,
                                                   XDG_ACTIVATION_TOKEN='token-from-the-launcher'),
                                capture_output=True, text=True, timeout=PATIENCE)
        self.assertEqual(second.returncode, 0, second.stderr)
        # Still one app on the bus, the first one, its window shown.
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [a for a in desktop if a is not None and a.name == 'Lumavesper']
        self.assertEqual([a.get_process_id() for a in apps], [first.proc.pid])
        self.assertIn(pyatspi.STATE_SHOWING, states(window))

    def test_window_comes_back_at_its_size(self):
        self.start()
        subprocess.run(['xdotool', 'windowsize', self.app.xid(), '700', '820'], check=True, capture_output=True)
        frame = lambda: self.app.window().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        wait_for('the new size', lambda: (frame().width, frame().height) == (700, 820))
        self.app.quit()
        self.start()
        wait_for('the remembered size', lambda: (frame().width, frame().height) == (700, 820))

    # Named to run after the screens walk (unittest runs tests by name), which must start signed
    # out: this one signs in when run alone.
    def test_window_opens_pages_with_a_startup_id(self):
        # A stand-in browser, the desktop's default for web pages in this session's own XDG
        # folders, that writes down the environment it was started with.
        record = os.path.join(self.dir.name, 'launched.env')
        window = self.start(env_changes=dict(env_recording_browser(self.dir.name, record),
                                             # Ours are spent on our own window: never handed on.
                                             DESKTOP_STARTUP_ID='spent_TIME1', XDG_ACTIVATION_TOKEN='spent'))
        # Signed in already when the screens walk ran first in this session.
        shown = wait_for('welcome or Home', lambda: [n for _, r, n, _, _ in walk(window)
                                                    if r == 'push button' and n in ('Get started', 'Open TradingView')])
        if 'Get started' in shown:
            self.sign_in(window, 'opener@example.com')
        # Chosen with a key, as a user would: the id carries that key press's server time.
        button = self.find(window, 'push button', 'Open TradingView')
        button.queryComponent().grabFocus()
        wait_for('the button focused', lambda: focused(window) == ('push button', 'Open TradingView'))
        self.app.keyboard('key', 'Return')
        values = wait_for('the browser started', lambda: recorded_env(record))
        startup_id = values.get('DESKTOP_STARTUP_ID', '')
        match = re.fullmatch(r'lumavesper-(\d+)-\S+-\S+-\d+_TIME(\d+)', startup_id)
        self.assertTrue(match, startup_id)
        self.assertEqual(int(match.group(1)), self.app.proc.pid)
        self.assertGreater(int(match.group(2)), 0)
        # X11 has no activation token; the one we were started with is not passed on.
        self.assertNotIn('XDG_ACTIVATION_TOKEN', values)

        # A page a screen opens with Qt.openUrlExternally (Home's links) goes through the same
        # launch.
        os.remove(record)
        # Tall enough to show Home's links: only what is on screen counts as showing.
        subprocess.run(['xdotool', 'windowsize', self.app.xid(), '900', '1180'], check=True, capture_output=True)
        link = self.find(window, 'push button', 'Guides')
        link.queryComponent().grabFocus()
        wait_for('the link focused', lambda: focused(window) == ('push button', 'Guides'))
        self.app.keyboard('key', 'Return')
        values = wait_for('the browser started for the link', lambda: recorded_env(record))
        match = re.fullmatch(r'lumavesper-(\d+)-\S+-\S+-\d+_TIME(\d+)', values.get('DESKTOP_STARTUP_ID', ''))
        self.assertTrue(match, values.get('DESKTOP_STARTUP_ID'))
        self.assertEqual(int(match.group(1)), self.app.proc.pid)

    def page_opener(self, window):
        """What opens a page on the first screen, whether signed in or not: Welcome's "Terms"
        link or Home's "Open TradingView"."""
        def find():
            for node, role, name, _, _ in walk(window):
                if (role, name) in (('link', 'Terms'), ('push button', 'Open TradingView')):
                    return node
        return wait_for('a control that opens a page', find)

    # Named to run after the screens walk, which must start signed out.
    def test_window_opens_pages_pressed_through_the_bus_with_the_server_time(self):
        record = os.path.join(self.dir.name, 'bus-launched.env')
        window = self.start(env_changes=env_recording_browser(
            os.path.join(self.dir.name, 'bus-press'), record, startup_notify=False))

        def launched():
            return recorded_env(record)
        # No key or button has reached the app: the press comes through the bus alone.
        opener = self.page_opener(window)
        press(opener)
        values = wait_for('the browser started', launched)
        match = re.fullmatch(STARTUP_ID, values.get('DESKTOP_STARTUP_ID', ''))
        self.assertTrue(match, values.get('DESKTOP_STARTUP_ID'))
        self.assertEqual(int(match.group(1)), self.app.proc.pid)
        bus_time = int(match.group(2))
        self.assertGreater(bus_time, 0)
        # The same control chosen with a key afterwards: that key's server time, no earlier.
        os.remove(record)
        opener.queryComponent().grabFocus()
        wait_for('the control focused', lambda: focused(window) == (opener.getRoleName(), opener.name))
        self.app.keyboard('key', 'Return')
        values = wait_for('the browser started again', launched)
        match = re.fullmatch(STARTUP_ID, values.get('DESKTOP_STARTUP_ID', ''))
        self.assertTrue(match, values.get('DESKTOP_STARTUP_ID'))
        self.assertGreaterEqual(int(match.group(2)), bus_time)

    def test_window_opens_pages_in_a_dbus_activated_browser_with_a_startup_id(self):
        browser = DBusBrowser()
        self.addCleanup(browser.close)
        folders = os.path.join(self.dir.name, 'dbus-browser')
        window = self.start(env_changes=default_browser(folders, DBusBrowser.NAME + '.desktop', browser.entry()))
        press(self.page_opener(window))
        data, = wait_for('the browser asked to open the page', browser.platform_data)
        match = re.fullmatch(STARTUP_ID, data.get('desktop-startup-id', ''))
        self.assertTrue(match, data)
        self.assertEqual(int(match.group(1)), self.app.proc.pid)
        self.assertGreater(int(match.group(2)), 0)
        method, arguments = next(c for c in browser.calls if c[0] == 'Open')
        self.assertTrue(arguments[0] and arguments[0][0].startswith('http'), arguments)

    def test_unknown_option_exits_2(self):
        run = subprocess.run([ARGS.app, '--no-such-option'], capture_output=True, text=True, timeout=PATIENCE)
        self.assertEqual(run.returncode, 2)
        self.assertIn('Usage:', run.stderr)
        self.assertEqual(run.stdout, '')


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--app', required=True)
    parser.add_argument('--service', required=True)
    parser.add_argument('--version', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], '-v', *rest])
