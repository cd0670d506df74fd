package org.varn.app;

import android.Manifest;
import android.content.Intent;
import android.content.pm.PackageManager;
import android.os.Build;
import android.os.Bundle;

import java.util.ArrayList;

import org.qtproject.qt.android.bindings.QtActivity;

// Qt's activity, plus two things: every intent that starts or reaches the app is handed to the
// native side as its raw fields (the native side decides which URL it carries, as it decides for
// a desktop `varn URL`), and up to Android 10 the storage permission for the shared Documents
// folder is asked for.
public class VarnActivity extends QtActivity
{
    private static final int STORAGE_REQUEST = 0x7661;

    // Intents that came before the app's library was loaded wait here; the library's
    // JNI_OnLoad registers launchRequested and then calls nativeReady.
    private static final Object lock = new Object();
    private static boolean nativeIsReady = false;
    private static final ArrayList<String[]> waiting = new ArrayList<>();

    @Override
    public void onCreate(Bundle savedInstanceState)
    {
        super.onCreate(savedInstanceState);
        askForStorage();
        // A recreated activity, or one opened again from the recent apps, holds the intent
        // it was first started with: handing that over again would queue the URL twice.
        Intent intent = getIntent();
        boolean fromHistory = intent != null
                && (intent.getFlags() & Intent.FLAG_ACTIVITY_LAUNCHED_FROM_HISTORY) != 0;
        if (savedInstanceState == null && !fromHistory)
            handOver(intent);
    }

    @Override
    public void onNewIntent(Intent intent)
    {
        super.onNewIntent(intent);
        setIntent(intent);
        handOver(intent);
    }

    @Override
    public void onRequestPermissionsResult(int requestCode, String[] permissions,
                                           int[] grantResults)
    {
        // Nothing waits for the answer: without the permission a download into the
        // Documents folder fails and says so. Qt's own requests go on to Qt.
        if (requestCode != STORAGE_REQUEST)
            super.onRequestPermissionsResult(requestCode, permissions, grantResults);
    }

    private void askForStorage()
    {
        // API 23 to 29: a run-time permission; from 30 none is needed for the app's own files.
        if (Build.VERSION.SDK_INT < 23 || Build.VERSION.SDK_INT > 29)
            return;
        if (checkSelfPermission(Manifest.permission.WRITE_EXTERNAL_STORAGE)
                == PackageManager.PERMISSION_GRANTED)
            return;
        requestPermissions(new String[] { Manifest.permission.WRITE_EXTERNAL_STORAGE },
                           STORAGE_REQUEST);
    }

    private static void handOver(Intent intent)
    {
        if (intent == null)
            return;
        CharSequence text = intent.getCharSequenceExtra(Intent.EXTRA_TEXT);
        String[] fields = new String[] { intent.getAction(), intent.getType(),
                                         intent.getDataString(),
                                         text == null ? null : text.toString() };
        synchronized (lock) {
            if (!nativeIsReady) {
                waiting.add(fields);
                return;
            }
            launchRequested(fields[0], fields[1], fields[2], fields[3]);
        }
    }

    // Called once by the native side, right after it has registered launchRequested. Under the
    // lock, so that an intent arriving meanwhile keeps its place after the waiting ones.
    private static void nativeReady()
    {
        synchronized (lock) {
            nativeIsReady = true;
            for (String[] fields : waiting)
                launchRequested(fields[0], fields[1], fields[2], fields[3]);
            waiting.clear();
        }
    }

    // The native side (AndroidLaunchBridge.cpp): action, MIME type, data address and
    // EXTRA_TEXT of an intent, each possibly null.
    private static native void launchRequested(String action, String mimeType, String data,
                                               String text);
}
