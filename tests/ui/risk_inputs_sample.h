#pragma once

#include <QString>
#include <QTemporaryDir>

#include <fstream>
#include <string>

// A small schedule for the Monte Carlo tab and its editors: five activities on a standard week, data date Monday
// 2024-01-01. "1000" (a numeric code) and "E200" (pull wire: ELECTRICAL by its name) are simulated, as are "C300"
// and "C400"; "D500" is complete.
inline QString write_risk_sample(const QTemporaryDir& folder, const QString& name = QStringLiteral("plan.xer"))
{
    const std::string week =
        "(0||CalendarData()((0||DaysOfWeek()((0||1()())(0||2()((0||0(f|16:00|s|08:00)())))(0||3()((0||0(f|16:00|s|"
        "08:00)())))(0||4()((0||0(f|16:00|s|08:00)())))(0||5()((0||0(f|16:00|s|08:00)())))(0||6()((0||0(f|16:00|s|08:"
        "00)())))(0||7()())))";
    std::string text = "ERMHDR\t19.12\t2024-01-01\tProject\tadmin\n";
    text += "%T\tPROJECT\n%F\tproj_id\tproj_short_name\tlast_recalc_date\tscd_end_date\tclndr_id\n";
    text += "%R\t1\tPLAN\t2024-01-01 08:00\t2024-02-09 16:00\t1\n";
    text += "%T\tCALENDAR\n%F\tclndr_id\tclndr_name\tday_hr_cnt\tclndr_data\n";
    text += "%R\t1\tStandard\t8\t" + week + "\n";
    text +=
        "%T\tTASK\n%F\ttask_id\tproj_id\ttask_code\ttask_name\tclndr_id\ttask_type\tstatus_code\ttarget_drtn_hr_cnt\t"
        "remain_drtn_hr_cnt\tact_start_date\tact_end_date\n";
    text += "%R\t11\t1\t1000\tExcavate pad\t1\tTT_Task\tTK_NotStart\t80\t80\t\t\n";
    text += "%R\t12\t1\tE200\tPull wire\t1\tTT_Task\tTK_NotStart\t40\t40\t\t\n";
    text += "%R\t13\t1\tC300\tPour slab\t1\tTT_Task\tTK_NotStart\t64\t64\t\t\n";
    text += "%R\t14\t1\tC400\tCure slab\t1\tTT_Task\tTK_NotStart\t24\t24\t\t\n";
    text += "%R\t15\t1\tD500\tSurvey\t1\tTT_Task\tTK_Complete\t16\t0\t2023-12-01 08:00\t2023-12-04 16:00\n";
    text += "%T\tTASKPRED\n%F\ttask_pred_id\ttask_id\tpred_task_id\tpred_type\tlag_hr_cnt\n";
    text += "%R\t1\t12\t11\tPR_FS\t0\n%R\t2\t13\t12\tPR_FS\t0\n%R\t3\t14\t13\tPR_FS\t0\n";
    text += "%E\n";
    const QString path = folder.filePath(name);
    std::ofstream(path.toStdString(), std::ios::binary) << text;
    return path;
}
