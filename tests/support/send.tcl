# Sends one script to a running Tk application and prints its result: tclsh send.tcl APP SCRIPT
package require Tk
wm withdraw .
lassign $argv app script
if {[catch {send $app $script} result]} {
    puts stderr $result
    exit 1
}
puts -nonewline $result
exit 0
