<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>API</name>
    <message>
        <source>Something went wrong (%1). Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can’t reach Lumavesper. Check your connection and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can’t reach Lumavesper. Check your connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign-in didn’t finish. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn’t load the Workshop.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AlertDialog</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppInfo</name>
    <message>
        <source>Lumavesper %1. Not affiliated with TradingView. Nothing here is financial advice.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrowserInfo</name>
    <message>
        <source>your browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menu (☰) › Add-ons and themes › Extensions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menu (⋮) › Extensions › Manage Extensions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the browser’s extensions page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1’s toolbar</source>
        <extracomment>%1 is the browser&apos;s name</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the browser’s toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open %1 Settings</source>
        <extracomment>%1 is the browser&apos;s name</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Browser Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Turn on Lumavesper in %1</source>
        <extracomment>%1 is the browser&apos;s name, or &quot;your browser&quot;</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In %1: %2 → tick Lumavesper.

If Lumavesper isn’t in the list, add the Lumavesper extension to %1, then quit %1 and open it again.

(%3)</source>
        <extracomment>%1 is the browser&apos;s name, or &quot;your browser&quot;; %2 where its extensions are; %3 the reason</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrowserListModel</name>
    <message>
        <source>Package</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flatpak</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snap</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Needs one step</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can’t connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 starts Lumavesper through the launcher in its own folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its manifest is in place and names this copy of Lumavesper.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its manifest is missing or names another copy of Lumavesper. Click Repair.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If the extension in %1 can’t reach Lumavesper, connect it: Lumavesper puts a small launcher in this Flatpak’s own folder.</source>
        <extracomment>%1 is the browser&apos;s name</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Let %1 start Lumavesper outside its sandbox: run this command, then quit %1 and open it again.</source>
        <extracomment>%1 is the browser&apos;s name</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This copy of Lumavesper allows no extension for Chromium-based browsers. Its packager names them in LUMAVESPER_EXTENSION_ORIGINS.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This copy of Lumavesper allows no extension for Firefox-based browsers. Its packager names them in LUMAVESPER_EXTENSION_IDS.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 from the Snap Store can’t start helper programs such as Lumavesper. Use %1 from your distribution’s packages or from Flathub, or Firefox.</source>
        <extracomment>%1 is the browser&apos;s name</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrowserRow</name>
    <message>
        <source>%1, %2: %3. %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect %1</source>
        <extracomment>%1 is the browser&apos;s name</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy the command</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrowsersSection</name>
    <message>
        <source>Browsers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No browser that can run the extension was found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repair</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes the manifests that tell your browsers where Lumavesper is</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrowsersState</name>
    <message>
        <source>This copy of Lumavesper allows no extension for Chromium-based browsers (Chrome, Chromium, Brave, Vivaldi, Edge), so none of them can connect. Its packager names them in LUMAVESPER_EXTENSION_ORIGINS.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>just now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a minute ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n minutes ago</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>an hour ago</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n hours ago</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>yesterday</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n days ago</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>The extension hasn’t run yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The extension last ran %1.</source>
        <extracomment>%1 is a time relative to now, &quot;a minute ago&quot;</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Show this help and exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the native-messaging manifests the app wrote for the browsers, then exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The companion app of the Lumavesper browser extension: it turns the extension on, signs you in, shows the skins and the Workshop and sends a skin to your chart.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Environment (each variable overrides a setting built into the app):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removed %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not remove %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No manifests to remove.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the service origin; must be https, except on a loopback host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the media origin that serves Workshop files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the object storage&apos;s public bucket domain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the charting site&apos;s domain shown in the setup checklist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the browser that runs the extension: a command or a desktop entry id; empty means your default web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>allowed extension ids for Firefox-family browsers, comma-separated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>allowed extension origins for Chromium-family browsers, comma-separated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>extra native-messaging manifest folders, colon-separated firefox:PATH or chromium:PATH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 or 0 overrides the desktop&apos;s animation setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lumavesper: unknown option “%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>where Firefox-family users get the extension; empty means the service&apos;s download page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>where Chromium-family users get the extension; empty means the service&apos;s download page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log each failure (the service, the keyring, the record&apos;s lock, the manifests, video loops, posters) to standard error; QT_LOGGING_RULES=&quot;lumavesper.*=true&quot; does the same.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Desktop</name>
    <message>
        <source>No web browser was found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program to open web pages was found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn’t start %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HomeState</name>
    <message>
        <source>Your skin is live in %1.</source>
        <extracomment>%1 is the browser&apos;s name, or &quot;your browser&quot;</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your skins live in %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HomeView</name>
    <message>
        <source>Everything happens in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On a TradingView chart, click the Lumavesper button in %1: skins, the daily case, the Workshop and My media, right on the chart. Skins and Workshop here are previews; “Use on my chart” sends a pick to that tab.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account and settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open TradingView</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tip: use TradingView’s dark theme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skins glow on a dark chart. In TradingView, open the menu (☰) and switch Theme to Dark.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HostCommandLine</name>
    <message>
        <source>Show this help and exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The native-messaging host of the Lumavesper browser extension. Browsers start it through the manifests that the Lumavesper app writes; it reads messages on standard input and answers on standard output. The browser&apos;s own arguments (the caller&apos;s origin, or a manifest path and an extension id) are ignored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log failures (a store status, a lock not acquired in time) to standard error. A browser passes no options: set %1=1 in its environment instead.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LegalLine</name>
    <message>
        <source>By continuing you agree to the </source>
        <extracomment>The sentence&apos;s start, before the link &quot;Terms&quot;.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Terms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> and </source>
        <extracomment>Between the links &quot;Terms&quot; and &quot;Privacy Policy&quot;.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LinksCard</name>
    <message>
        <source>On your computer too</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chrome extension and the Mac &amp; Windows app. Same account.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Community</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New skins first, help, and ideas.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Guides</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step-by-step help with pictures.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LiveSkinView</name>
    <message>
        <source>Skin poster</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LiveSkinWeb</name>
    <message>
        <source>Live preview</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lumavesper</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign-out didn’t finish. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The skin wasn’t sent. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lumavesper couldn’t save it to your keyring, which another program is holding.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your keyring is locked. Unlock it, then try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainTabs</name>
    <message>
        <source>Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workshop</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MyMediaCard</name>
    <message>
        <source>Click **Open My media** above. (Or: on a TradingView chart, click **Lumavesper** in %1, then **My media**.)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click **Add** and pick videos, GIFs or images from your computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click one to put it behind your candles. They stay in %1 on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your own videos &amp; photos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put any clip, GIF or picture behind your candles.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open My media</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How it works</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PushButton</name>
    <message>
        <source>Unavailable</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Safari</name>
    <message>
        <source>Lumavesper can’t open the extensions page of this browser.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ScreenState</name>
    <message>
        <source>Something went wrong. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>%1 will be signed out too. Your skins stay on your account, ready when you sign in again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Guides</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discord (help &amp; community)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Terms of Use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign out of Lumavesper?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete your account?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This permanently deletes your Lumavesper account and skin collection on every device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SetupCard</name>
    <message>
        <source>Setup progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Turn on Lumavesper in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click **%1** below (or %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a chart on **%1** in %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click the **Lumavesper** button in %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tick **Lumavesper**.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow it on TradingView</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose **Always Allow on This Website**. Your skin appears behind the candles.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open TradingView</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 steps done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add the Lumavesper extension to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get the extension</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check the connection</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SetupState</name>
    <message>
        <source>All set</source>
        <extracomment>%1 is the browser&apos;s name, or &quot;your browser&quot;</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set up %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SetupStep</name>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This ticks itself once Lumavesper runs in %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expanded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collapsed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShortcutsDialog</name>
    <message>
        <source>Keyboard shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh Home or the Workshop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close a sheet or an alert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the sheet, or the window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show keyboard shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Lumavesper</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SignInSheet</name>
    <message>
        <source>Sign in</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SignInState</name>
    <message>
        <source>Resend code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resend in %1s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SignInView</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check your email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No password. We’ll email you a 6-digit code. New here? This makes your free account.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>We sent a code to %1. It can take a minute, and sometimes lands in Promotions or Spam.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you@example.com</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email me a code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use a different email</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SkinCard</name>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ON CHART</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NEXT</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SkinDetail</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent to %1. It goes on your chart the moment TradingView is in front.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show my chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use on my chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On your chart now</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SkinsView</name>
    <message>
        <source>Skins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every skin is yours. Click one to preview it live.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Spinner</name>
    <message>
        <source>Loading</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WelcomeView</name>
    <message>
        <source>Live backgrounds behind your TradingView candles, in %1 on this computer. Same account and skins on all your devices.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skin your charts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skin your</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>charts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your keyring is locked. Unlock it to use the account saved there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlocking…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WorkshopCard</name>
    <message>
        <source>ON CHART</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 by %2, %3 likes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Liked</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WorkshopDetail</name>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlike</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Like</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent to %1. It goes on your chart the moment TradingView is in front.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploaded by @%1, not made or owned by Lumavesper.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reported. Thanks, we’ll look.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 likes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video coming…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WorkshopDetailState</name>
    <message>
        <source>On your chart now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show my chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use on my chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>by @%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>by @%1 · %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It’s someone else’s work</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sexual content</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Violent or disturbing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hateful or harassing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spam or misleading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Something else</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in to like skins.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in to report a skin.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WorkshopState</name>
    <message>
        <source>Submit your own skin on %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WorkshopView</name>
    <message>
        <source>Workshop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loops made and uploaded by users, reviewed by us before they go live. Lumavesper doesn’t own them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sort</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Most liked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Newest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
