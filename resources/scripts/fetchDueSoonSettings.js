// Brevant: OmniFocus's "due soon" setting. No arguments.
// Answers {"dueSoonDays": number, "dueSoonTime": "HH:mm:ss"}.

function run(argv) {
    return guarded(function () { return runScript(argv); });
}

function runScript(argv) {
    var doc = Application('OmniFocus').defaultDocument;
    var days = 2;
    var time = '17:00:00';
    try {
        var seconds = Number(doc.settings.byName('DueSoonInterval').value());
        if (isFinite(seconds) && seconds >= 0) days = seconds / 86400;
    } catch (e) {
        // Not set: OmniFocus's default of two days.
    }
    try {
        var dueTime = String(doc.settings.byName('DefaultDueTime').value());
        var m = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(dueTime);
        if (m) time = pad(m[1]) + ':' + m[2] + ':' + (m[3] || '00');
    } catch (e) {
        // Not set: five in the afternoon.
    }
    return JSON.stringify({ dueSoonDays: days, dueSoonTime: time });
}

function pad(text) {
    return text.length < 2 ? '0' + text : text;
}

// These scripts run without the shared helpers, so they carry their own copy
// of its error guard: OmniFocus's errors become fixed phrases.
function guarded(body) {
    try {
        return body();
    } catch (e) {
        var number = e && typeof e.errorNumber === 'number' ? e.errorNumber : 0;
        if (number === -1743 || number === -1744) throw new Error('Brevant is not authorized to control OmniFocus');
        if (number === -600 || number === -609) throw new Error('OmniFocus is not running');
        if (number === -1712) throw new Error('OmniFocus did not answer in time (timeout)');
        throw new Error('OmniFocus script failed (' + number + ')');
    }
}
